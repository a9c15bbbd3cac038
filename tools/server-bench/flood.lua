-- wrk: new entries from one client (X-Forwarded-For 192.0.2.1, the server
-- trusting 127.0.0.1), counted by their answers: 201 entered, 429 refused.
local threads = {}
function setup(thread)
  thread:set("id", #threads)
  table.insert(threads, thread)
end
local count = 0
local run = tostring(os.time())
entered = 0
refused = 0
other = 0
function request()
  count = count + 1
  local body = '{"name":"flood-' .. run .. '-' .. id .. '-' .. count .. '"}'
  return wrk.format("POST", "/api/v1/names",
                    {["Content-Type"] = "application/json", ["X-Forwarded-For"] = "192.0.2.1"}, body)
end
function response(status, headers, body)
  if status == 201 then
    entered = entered + 1
  elseif status == 429 then
    refused = refused + 1
  else
    other = other + 1
  end
end
function done(summary, latency, requests)
  local e, r, o = 0, 0, 0
  for _, thread in ipairs(threads) do
    e = e + thread:get("entered")
    r = r + thread:get("refused")
    o = o + thread:get("other")
  end
  io.write(string.format("flood: %d sent, %d entered (201), %d refused (429), %d other\n", e + r + o, e, r, o))
end
