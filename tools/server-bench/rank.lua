-- wrk: a random entry of a filled store (fill-ranking's names) with its rank.
local total = tonumber(os.getenv("FILLED") or "1000000")
function init()
  math.randomseed(os.time() + (id or 0))
end
function request()
  return wrk.format("GET", string.format("/api/v1/names/fill-%07d", math.random(1, total)))
end
