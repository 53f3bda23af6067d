-- Drives an emulated TRS-80 in MAME for romload.py: boots the ROM, answers
-- its questions, types the commands, plays the tape and writes what came of
-- it. Settings come from the environment:
--   ROMLOAD_REPORT  the file to write to
--   ROMLOAD_MODEL   1 (Level I), 2 (Level II) or 3 (Model III)
--   ROMLOAD_CASS    the Model III's answer to Cass?: "" (1500 baud) or "L"
--   ROMLOAD_KEYS    a file of commands, one a line; a line "!NAME" is typed
--                   as NAME and the tape runs for it (SYSTEM's *? prompt)
--   ROMLOAD_LIMIT   emulated seconds a command may take
-- Each line of the report is one fact:
--   booted T | typed N T | star T | motor on|off T | result N HOW T
--   memory HEX (4000H on) | screen HEX (3C00H-3FFFH) | finished
local report = assert(io.open(assert(os.getenv("ROMLOAD_REPORT")), "w"))
local model = tonumber(os.getenv("ROMLOAD_MODEL") or "1")
local cass = os.getenv("ROMLOAD_CASS") or ""
local limit = tonumber(os.getenv("ROMLOAD_LIMIT") or "600")

local commands = {}
for line in assert(io.open(assert(os.getenv("ROMLOAD_KEYS")))):lines() do
  if #line > 0 then commands[#commands + 1] = line end
end

local machine = manager.machine
local memory = machine.devices[":maincpu"].spaces["program"]
local tape = machine.cassettes[":cassette"]
local keys = machine.natkeyboard

local function say(...)
  report:write(table.concat({...}, " "), "\n")
  report:flush()
end
local function clock() return string.format("%.3f", machine.time:as_double()) end
local function dump(from, to)
  local t = {}
  for a = from, to do t[#t + 1] = string.format("%02x", memory:read_u8(a)) end
  return table.concat(t)
end
-- Screen text as letters: the ROMs keep A-Z as 01H-1AH or 41H-5AH.
local function text(at, n)
  local t = {}
  for a = at, at + n - 1 do
    local v = memory:read_u8(a) & 0x7f
    t[#t + 1] = string.char(v < 0x20 and v + 0x40 or v)
  end
  return table.concat(t)
end

-- Where each ROM keeps its cursor, and what it draws there.
local cursorAt = model == 1 and 0x4068 or 0x4020
local function cursorDrawn(c)
  if model == 3 then return c == 0xb0 or c == 0x20 end
  return c == 0x5f
end
-- BASIC's '>' or SYSTEM's '*? ' before the cursor.
local function waiting()
  if keys.is_posting then return false end
  local at = memory:read_u16(cursorAt)
  if at < 0x3c03 or at > 0x3fff or not cursorDrawn(memory:read_u8(at)) then return false end
  if memory:read_u8(at - 1) == 0x3e then return true end
  return memory:read_u8(at - 1) == 0x20 and memory:read_u8(at - 2) == 0x3f and memory:read_u8(at - 3) == 0x2a
end

local function finish()
  say("finished")
  report:close()
  os.exit(0)  -- leaving through MAME's teardown sometimes crashes the script's Lua
end

-- The star the ROMs put on the screen (Level I top left, the others top right) once the leader and the sync byte are read.
local starAt = model == 1 and 0x3c00 or 0x3c3e
local stage, index = "boot", 0
ROMLOAD_STAR = memory:install_write_tap(starAt, starAt, "romload", function(offset, data, mask)
  if stage == "load" and data & 0xff == 0x2a then say("star", clock()) end
end)

say("tape", string.format("%.3f", tape.length))
local answered = {}
local steady, began, motorSeen, stoppedAt, endAt, lastMotor = 0, 0, false, nil, nil, nil

local function ended(how)
  say("result", index, how, clock())
  say("screen", dump(0x3c00, 0x3fff))
  say("memory", dump(0x4000, model == 1 and 0x7fff or 0xffff))
  if how ~= "prompt" then finish() end
  stage = "next"
end

emu.register_frame_done(function()
  local t = machine.time:as_double()
  local motor = tape.motor_state
  if motor ~= lastMotor then say("motor", motor and "on" or "off", clock()); lastMotor = motor end
  steady = waiting() and steady + 1 or 0

  if stage == "boot" then
    if model == 2 and not answered.memory and text(0x3c00, 12) == "MEMORY SIZE?" then
      keys:post("\n"); answered.memory = true
    elseif model == 3 and not answered.cass and text(0x3c40, 5):upper() == "CASS?" then
      keys:post(cass == "L" and "L" or "\n"); answered.cass = true
    elseif model == 3 and not answered.memory and text(0x3c80, 12):upper() == "MEMORY SIZE?" then
      keys:post("\n"); answered.memory = true
    elseif steady >= 10 then
      say("booted", clock()); stage = "next"
    elseif t > 30 then
      say("result", 0, "noboot", clock()); say("screen", dump(0x3c00, 0x3fff)); finish()
    end
  elseif stage == "next" then
    index = index + 1
    if index > #commands then finish() end
    local c = commands[index]
    local loads = c == "CLOAD" or c:sub(1, 1) == "!"
    keys:post((c:gsub("^!", "")) .. "\n")
    say("typed", index, clock())
    stage = loads and "load" or "type"
    began, motorSeen, stoppedAt, endAt, steady = t, false, nil, nil, 0
  elseif stage == "type" then
    if steady >= 10 then ended("prompt") elseif t - began > 20 then ended("timeout") end
  elseif stage == "load" then
    if motor then motorSeen, stoppedAt = true, nil end
    if motorSeen and not motor then stoppedAt = stoppedAt or t end
    if stoppedAt then
      if steady >= 10 then ended("prompt") elseif t - stoppedAt > 2 then ended("noprompt") end
    elseif not motorSeen and not keys.is_posting and t - began > 8 then
      ended("nomotor")
    elseif motor and tape.position >= tape.length - 0.001 then
      endAt = endAt or t
      if t - endAt > 3 then ended("tape-end") end
    end
    if stage == "load" and t - began > limit then ended("timeout") end
  end
end)
