-- Run by Ardour's Lua session tool (ardour7-lua): a session on the dummy audio backend,
-- whose first capture port plays a steady sine, one mono track listening to it with
-- Mirelune inserted, and one render of the session's output to a WAV file with Mirelune
-- set as the render's name says. The level it prints is checked by verifier-ardour.sh.
-- One render per process: Debian's Ardour 7.3 grows likelier to crash in its export graph
-- with every further export in the same process.
--
--   ardour7-lua rendu-mirelune.lua <session folder> <render folder> <sample rate> <render>
--
-- render: inactif (plug-in deactivated), neutre (reduction 0 dB), sortie (reduction 0 dB,
-- output -12 dB), reduction (reduction 18 dB).

local dossier, rendus, frequence, rendu = arg[1], arg[2], tonumber(arg[3]), arg[4]

-- Every line goes out at once: if Ardour aborts later, what was printed is in the log.
local function dire(...)
  print(...)
  io.stdout:flush()
end

local reglages = {
  inactif   = { actif = false },
  neutre    = { actif = true, reduction = 0.0,  sortie = 0.5 },   -- 0 dB: transparent
  sortie    = { actif = true, reduction = 0.0,  sortie = 0.0 },   -- output -12 dB
  reduction = { actif = true, reduction = 0.45, sortie = 0.5 },   -- 18 dB, output 0 dB
}
local reglage = reglages[rendu or ""]
if reglage == nil then dire("ERREUR rendu inconnu " .. tostring(rendu)) return end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then dire("ERREUR moteur audio factice indisponible") return end
backend:set_device_name("Sine Wave")

if not create_session(dossier, "mirelune", frequence) then dire("ERREUR session") return end

local piste = Session:new_audio_track(1, 1, nil, 1, "voix", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local processeur = ARDOUR.LuaAPI.new_plugin(Session, "Mirelune", ARDOUR.PluginType.VST3, "")
if processeur:isnil() then dire("ERREUR Mirelune introuvable parmi les VST3") return end
if piste:add_processor_by_index(processeur, 0, nil, true) ~= 0 then dire("ERREUR insertion") return end

local insert = processeur:to_insert()
local plugin = insert:plugin(0)
dire("PLUGIN", plugin:name(), plugin:get_info().unique_id)
dire("LATENCE", processeur:signal_latency())

-- The track hears the generator directly: no region needed, the render carries live input.
piste:input():audio(0):disconnect_all()
piste:input():audio(0):connect("system:capture_1")
piste:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

-- The plug-in's two outputs reach the master's two inputs, set here rather than left to
-- Ardour's auto-connection: that runs on its own thread and, racing the insertion that gave
-- the track its second output, connects that output to the master in some runs and not in
-- others (a render 3 dB louder).
for j = 0, piste:n_outputs():n_audio() - 1 do
  local port = piste:output():audio(j)
  port:disconnect_all()
  if port:connect("Master/audio_in " .. (j + 1)) ~= 0 then dire("ERREUR sortie " .. j .. " vers le master") return end
end

-- Ardour numbers a VST3 plug-in's controls in the plug-in's order; find them by name.
local function controle(nom)
  for i = 0, plugin:parameter_count() - 1 do
    local n = plugin:nth_parameter(i)
    if plugin:parameter_label(n) == nom then return i end
  end
  dire("ERREUR parametre " .. nom .. " absent")
  return nil
end
local reduction, sortie = controle("Reduction"), controle("Output")
if reduction == nil or sortie == nil then return end

-- RMS level in dBFS of a 16-bit PCM WAV over frames [debut, fin), all channels.
local function niveau(chemin, debut, fin)
  local f = io.open(chemin, "rb")
  if not f then return nil end
  local octets = f:read("a")
  f:close()
  local pos, canaux, bits, donnees, taille = 13, nil, nil, nil, nil
  while pos + 8 <= #octets do
    local id, longueur = string.unpack("<c4I4", octets, pos)
    if id == "fmt " then
      canaux, bits = string.unpack("<I2", octets, pos + 10), string.unpack("<I2", octets, pos + 22)
    elseif id == "data" then
      donnees, taille = pos + 8, longueur
    end
    pos = pos + 8 + longueur + (longueur % 2)
  end
  if not donnees or bits ~= 16 then return nil end
  local trames = taille // (2 * canaux)
  fin = math.min(fin, trames)
  local somme, n = 0.0, 0
  for t = debut, fin - 1 do
    for c = 0, canaux - 1 do
      local x = string.unpack("<i2", octets, donnees + 2 * (t * canaux + c)) / 32768.0
      somme = somme + x * x
      n = n + 1
    end
  end
  if n == 0 or somme <= 0 then return -150.0 end
  return 10 * math.log(somme / n, 10)
end

-- Three seconds rendered; the level is read over the last one, past the plug-in's delay
-- and its noise tracker's settling.
local function rendre(nom)
  local export = Session:simple_export()
  export:set_folder(rendus)
  export:set_name(nom)
  export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348") -- "WAV @ session-rate", 16 bits
  export:set_range(0, 3 * frequence)
  if not export:run_export() then dire("ERREUR rendu " .. nom) return false end
  local n = niveau(rendus .. "/" .. nom .. ".wav", 2 * frequence, 3 * frequence)
  if n == nil then dire("ERREUR lecture " .. nom) return false end
  dire("NIVEAU", nom, string.format("%.3f", n))
  return true
end

if reglage.actif then
  processeur:activate()
  ARDOUR.LuaAPI.set_plugin_insert_param(insert, reduction, reglage.reduction)
  ARDOUR.LuaAPI.set_plugin_insert_param(insert, sortie, reglage.sortie)
else
  processeur:deactivate()
end
if rendre(rendu) then dire("FIN") end
