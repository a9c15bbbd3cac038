-- wrk: every request enters a new name (one no other thread or run makes).
local threads = 0
function setup(thread)
  thread:set("id", threads)
  threads = threads + 1
end
local count = 0
local run = tostring(os.time())
function request()
  count = count + 1
  local body = '{"name":"bench-' .. run .. '-' .. id .. '-' .. count .. '"}'
  return wrk.format("POST", "/api/v1/names", {["Content-Type"] = "application/json"}, body)
end
