-- wrk: a ranking page of 100 from a random rank of a filled store.
local total = tonumber(os.getenv("FILLED") or "1000000")
function request()
  return wrk.format("GET", string.format("/api/v1/ranking?from=%d&count=100", math.random(1, total - 99)))
end
