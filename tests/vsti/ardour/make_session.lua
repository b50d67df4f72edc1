-- Run by ardour7-lua: a new session with one MIDI track that has the
-- instrument as its plug-in and the note player before it, a range over the
-- song, and the parameters Ardour lists for the instrument printed.
--
--   ardour7-lua make_session.lua SESSION-DIR NAME RATE END-SAMPLE
local function say (...)
	local t = {}
	for i = 1, select ("#", ...) do t[#t + 1] = tostring ((select (i, ...))) end
	io.stdout:write (table.concat (t, "\t") .. "\n")
	io.stdout:flush ()
end

local dir, name, rate, last = arg[1], arg[2], tonumber (arg[3]), tonumber (arg[4])
assert (dir and name and rate and last, "usage: make_session.lua SESSION-DIR NAME RATE END-SAMPLE")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:current_backend_name () == "Dummy", "no Dummy backend")
assert (AudioEngine:start (false) == 0, "the Dummy backend did not start")
create_session (dir, name, rate)

local info = nil
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.name == "Tarrow VSTi" and ARDOUR.PluginType.name (p.type) == "VST2" then info = p end
end
assert (info, "Ardour does not list Tarrow VSTi among its VST2 plug-ins")
say ("plugin", info.name, info.unique_id, info.creator)

local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Tarrow",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "no MIDI track")
local track = tracks:front ()

-- The notes come from a processor ahead of the instrument: Ardour 7's Lua
-- cannot make a MIDI source or region without its editor.
local notes = ARDOUR.LuaAPI.new_luaproc (Session, "Tarrow Test Notes")
assert (not notes:isnil (), "the note player did not load")
assert (track:add_processor_by_index (notes, 0, nil, true) == 0, "the note player was not added")

local i = 0
while true do
	local p = track:nth_processor (i)
	if p:isnil () then break end
	say ("processor", p:name ())
	i = i + 1
end

local instrument = track:nth_plugin (1)
assert (not instrument:isnil (), "no instrument after the note player")
local plugin = instrument:to_insert ():plugin (0)
say ("instrument", plugin:name (), plugin:parameter_count ())
for j = 0, plugin:parameter_count () - 1 do
	say ("parameter", j, plugin:parameter_label (j))
end

-- A range over the song; the caller makes it the session range, which
-- ardour7-export renders (the Lua of Ardour 7 adds range markers only).
Session:locations ():add_range (Temporal.timepos_t (0), Temporal.timepos_t (last))
Session:save_state ("", false, false, false, false, false)
close_session ()
say ("saved")
