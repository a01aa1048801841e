-- Wireshark dissector for QUARTELL's recordings of the clock link (quartell-cli --record FILE,
-- quartell record=FILE): pcapng files whose interface has the link type 147 (USER0), one frame
-- per packet as it went over the link in the clear (start byte, cmd, len, data_csum, hdr_csum,
-- payload), the direction in the packet flags.
--
--   tshark -X lua_script:quartell.lua -r session.pcapng -V
--
-- or copy it into Wireshark's personal Lua plugins folder (Help > About > Folders).

local quartell = Proto("quartell", "QUARTELL clock link")

-- The register of command codes: the code is the low 12 bits of cmd (0x8800, the LAN address
-- write, is named by its whole cmd).
local code_names = {
  [0x0001] = "link release",
  [0x0002] = "SoftwareRevision",
  [0x0004] = "TimeRecord",
  [0x0005] = "PositionXYZ",
  [0x0006] = "InitialPositionRecord",
  [0x0007] = "TimeZoneRecord",
  [0x0008] = "LegacyPortRecord",
  [0x0009] = "SynthesizerRecord",
  [0x000B] = "CaptureEvent",
  [0x000C] = "EnableFlagsRecord",
  [0x000D] = "SatelliteCounts",
  [0x000E] = "TimerProgramRecord",
  [0x000F] = "LegacyStringRecord",
  [0x0010] = "CableLengthRecord",
  [0x0014] = "IrigSettings",
  [0x0015] = "ReceiverInfo",
  [0x0016] = "StringTypeInfo entry",
  [0x0017] = "SerialPortInfoRecord",
  [0x0018] = "SerialPortWriteRecord",
  [0x0019] = "PulseOutputInfoRecord",
  [0x001A] = "PulseOutputWriteRecord",
  [0x001B] = "IrigInfoRecord",
  [0x001C] = "reference priority (write)",
  [0x001D] = "reference priority (read)",
  [0x001E] = "ROM checksum",
  [0x0021] = "IgnoreLockState",
  [0x0022] = "TimeCodeInputSettings",
  [0x0023] = "TimeCodeInputInfo",
  [0x0024] = "TimeCodeInputOffset",
  [0x0025] = "multi-reference record (not shown)",
  [0x0026] = "QrfSettingsRecord",
  [0x0027] = "QrfInstanceRecord",
  [0x0028] = "QrfStatusRecord",
  [0x002C] = "TimeScaleRecord",
  [0x002D] = "NavEngineSettings",
  [0x002F] = "GpioSummaryRecord",
  [0x0030] = "GpioInfoRecord",
  [0x0031] = "GpioWriteRecord",
  [0x0032] = "multi-reference record (stored, not shown)",
  [0x003B] = "HaveQuickInputSettings",
  [0x003C] = "HaveQuickInputInfo",
  [0x003D] = "HaveQuickSettings",
  [0x003E] = "HaveQuickInfoRecord",
  [0x0100] = "almanac configuration and health",
  [0x0101] = "almanac of one satellite",
  [0x0103] = "UTC parameters",
  [0x0104] = "ionospheric correction",
  [0x0201] = "GlonassCounts / almanac reply",
  [0x0202] = "satellite system mode",
  [0x0203] = "DAC value",
  [0x0207] = "ReceiverMode",
  [0x020C] = "AntennaState",
  [0x020D] = "DAC calibration",
  [0x020E] = "DAC calibration follow-up",
  [0x020F] = "IdentText",
  [0x0210] = "oscillator type",
  [0x0211] = "fixed frequency",
  [0x0303] = "receiver status record",
  [0x0400] = "poll lead request",
  [0x0403] = "init user parameters",
  [0x040A] = "force boot mode",
  [0x040B] = "init system parameters",
  [0x040E] = "receiver restart",
  [0x0800] = "LanIpSettings",
  [0x0801] = "LAN module identity",
  [0x0820] = "SCU status and control",
  [0x0880] = "encrypted wrapper",
  [0x0901] = "PasswordRecord",
  [0x0A01] = "TxDistanceRecord",
  [0x0A02] = "TimeCodeZoneRecord",
  [0x0A03] = "LongWaveStatus",
  [0x8800] = "LanIpSettings (write)",
}

local checksum_status = { [0] = "Bad", [1] = "Good" }

local f = {
  start = ProtoField.uint8("quartell.start", "Start byte", base.HEX),
  cmd = ProtoField.uint16("quartell.cmd", "Command word", base.HEX),
  code = ProtoField.uint16("quartell.code", "Code", base.HEX),
  name = ProtoField.string("quartell.name", "Name"),
  flags = ProtoField.uint16("quartell.flags", "Flags", base.HEX, nil, 0xF000),
  len = ProtoField.uint16("quartell.len", "Length", base.DEC),
  data_csum = ProtoField.uint16("quartell.data_csum", "Data checksum", base.HEX),
  data_csum_status = ProtoField.uint8("quartell.data_csum.status", "Data checksum status",
                                      base.DEC, checksum_status),
  hdr_csum = ProtoField.uint16("quartell.hdr_csum", "Header checksum", base.HEX),
  hdr_csum_status = ProtoField.uint8("quartell.hdr_csum.status", "Header checksum status",
                                     base.DEC, checksum_status),
  payload = ProtoField.bytes("quartell.payload", "Payload"),
  index = ProtoField.uint16("quartell.index", "Index", base.DEC),

  -- time record and capture event (0x0004, 0x000B)
  time_channel = ProtoField.uint16("quartell.time.channel", "Channel", base.HEX),
  time_year = ProtoField.uint16("quartell.time.year", "Year", base.DEC),
  time_month = ProtoField.uint8("quartell.time.month", "Month", base.DEC),
  time_mday = ProtoField.uint8("quartell.time.mday", "Day of month", base.DEC),
  time_yday = ProtoField.uint16("quartell.time.yday", "Day of year", base.DEC),
  time_wday = ProtoField.uint8("quartell.time.wday", "Day of week", base.DEC),
  time_hour = ProtoField.uint8("quartell.time.hour", "Hour", base.DEC),
  time_minute = ProtoField.uint8("quartell.time.minute", "Minute", base.DEC),
  time_second = ProtoField.uint8("quartell.time.second", "Second", base.DEC),
  time_fraction = ProtoField.int32("quartell.time.fraction", "Fraction (100 ns)", base.DEC),
  time_offset = ProtoField.int32("quartell.time.offset", "Offset", base.DEC),
  time_status = ProtoField.uint16("quartell.time.status", "Status", base.HEX),

  -- position (0x0005)
  pos_x = ProtoField.double("quartell.pos.x", "X (m)"),
  pos_y = ProtoField.double("quartell.pos.y", "Y (m)"),
  pos_z = ProtoField.double("quartell.pos.z", "Z (m)"),

  -- satellite counts (0x000D)
  sats_good = ProtoField.uint16("quartell.sats.good", "Good satellites", base.DEC),
  sats_in_view = ProtoField.uint16("quartell.sats.in_view", "Satellites in view", base.DEC),

  -- receiver information (0x0015)
  ri_model = ProtoField.uint16("quartell.ri.model", "Receiver model word", base.HEX),
  ri_revision = ProtoField.uint16("quartell.ri.revision", "Software revision", base.HEX),
  ri_revision_name = ProtoField.stringz("quartell.ri.revision_name", "Software revision name"),
  ri_model_name = ProtoField.stringz("quartell.ri.model_name", "Model name"),
  ri_serial = ProtoField.stringz("quartell.ri.serial_number", "Serial number"),
  ri_epld = ProtoField.stringz("quartell.ri.epld", "EPLD name"),
  ri_channels = ProtoField.uint8("quartell.ri.channels", "Receiver channels", base.DEC),
  ri_ticks = ProtoField.uint32("quartell.ri.ticks_per_sec", "Ticks per second", base.DEC),
  ri_features = ProtoField.uint32("quartell.ri.features", "Feature bits", base.HEX),
  ri_freq_mant = ProtoField.uint16("quartell.ri.fixed_freq_mantissa", "Fixed frequency mantissa",
                                   base.DEC),
  ri_freq_exp = ProtoField.int16("quartell.ri.fixed_freq_exponent", "Fixed frequency exponent",
                                 base.DEC),
  ri_osc_type = ProtoField.uint8("quartell.ri.oscillator", "Oscillator type", base.DEC, {
    [0] = "[unknown]", [1] = "TCXO LQ", [2] = "TCXO", [3] = "OCXO LQ", [4] = "OCXO MQ",
    [5] = "OCXO HQ", [6] = "OCXO XHQ", [7] = "RUBIDIUM", [8] = "TCXO MQ", [9] = "OCXO DHQ" }),
  ri_osc_flags = ProtoField.uint8("quartell.ri.oscillator_flags", "Oscillator flags", base.HEX),
  ri_ucaps = ProtoField.uint8("quartell.ri.user_captures", "User capture inputs", base.DEC),
  ri_ports = ProtoField.uint8("quartell.ri.serial_ports", "Serial ports", base.DEC),
  ri_str_types = ProtoField.uint8("quartell.ri.string_types", "Serial string types", base.DEC),
  ri_prog_outs = ProtoField.uint8("quartell.ri.prog_outputs", "Programmable outputs", base.DEC),
  ri_flags = ProtoField.uint16("quartell.ri.flags", "Receiver info flags", base.HEX),

  -- time zone (0x0007)
  tz_offset = ProtoField.int32("quartell.tz.offset", "Standard-time offset (s)", base.DEC),
  tz_dst_offset = ProtoField.int32("quartell.tz.dst_offset", "Daylight-saving extra offset (s)",
                                   base.DEC),
  tz_year = ProtoField.int16("quartell.tz.year", "Year (negative: every year)", base.DEC),
  tz_month = ProtoField.int8("quartell.tz.month", "Month", base.DEC),
  tz_mday = ProtoField.int8("quartell.tz.mday", "Day of month", base.DEC),
  tz_wday = ProtoField.int8("quartell.tz.wday", "Weekday (0 = Sunday)", base.DEC),
  tz_hour = ProtoField.int8("quartell.tz.hour", "Hour", base.DEC),
  tz_minute = ProtoField.int8("quartell.tz.minute", "Minute", base.DEC),
  tz_second = ProtoField.int8("quartell.tz.second", "Second", base.DEC),
  tz_name = ProtoField.stringz("quartell.tz.name", "Standard time name"),
  tz_dst_name = ProtoField.stringz("quartell.tz.dst_name", "Daylight-saving time name"),

  -- serial ports (0x0017, 0x0018, 0x0008)
  port_index = ProtoField.uint16("quartell.port.index", "Port", base.DEC),
  port_baud = ProtoField.uint32("quartell.port.baud", "Baud rate", base.DEC),
  port_framing = ProtoField.stringz("quartell.port.framing", "Framing"),
  port_mode = ProtoField.uint8("quartell.port.mode", "String mode", base.DEC, {
    [0] = "on request '?' only", [1] = "per second", [2] = "per minute", [3] = "automatically",
    [4] = "sec after request" }),
  port_string_type = ProtoField.uint8("quartell.port.string_type", "String type", base.DEC),
  port_baud_mask = ProtoField.uint32("quartell.port.baud_mask", "Supported baud rates", base.HEX),
  port_framing_mask = ProtoField.uint32("quartell.port.framing_mask", "Supported framings",
                                        base.HEX),
  port_type_mask = ProtoField.uint32("quartell.port.string_type_mask", "Supported string types",
                                     base.HEX),

  -- LAN module settings (0x0800, 0x8800)
  lan_ip = ProtoField.ipv4("quartell.lan.ip", "IP address"),
  lan_mask = ProtoField.ipv4("quartell.lan.mask", "Subnet mask"),
  lan_gateway = ProtoField.ipv4("quartell.lan.gateway", "Default gateway"),

  -- password record (0x0901): blanked in every recording
  pw_change = ProtoField.uint32("quartell.password.change", "Change password", base.DEC),
  pw_current = ProtoField.stringz("quartell.password.current", "Current password"),
  pw_new = ProtoField.stringz("quartell.password.new", "New password"),
}
local field_list = {}
for _, field in pairs(f) do field_list[#field_list + 1] = field end
quartell.fields = field_list

local ef_bad_checksum = ProtoExpert.new("quartell.checksum.bad", "Bad checksum",
                                        expert.group.CHECKSUM, expert.severity.ERROR)
local ef_short = ProtoExpert.new("quartell.short", "Frame shorter than its header says",
                                 expert.group.MALFORMED, expert.severity.ERROR)
quartell.experts = { ef_bad_checksum, ef_short }

local function sum(range)
  local s = 0
  for i = 0, range:len() - 1 do s = s + range(i, 1):uint() end
  return s % 65536
end

-- A double travels with its four 16-bit words most significant first, each word little-endian.
local function wire_double(range)
  local b = range:bytes()
  local be = ByteArray.new()
  be:set_size(8)
  for w = 0, 3 do
    be:set_index(2 * w, b:get_index(2 * w + 1))
    be:set_index(2 * w + 1, b:get_index(2 * w))
  end
  return be:tvb("double"):range(0, 8):float()
end

local function add_time(tree, p)
  tree:add_le(f.time_channel, p(0, 2))
  tree:add_le(f.time_year, p(12, 2))
  tree:add(f.time_month, p(14, 1))
  tree:add(f.time_mday, p(15, 1))
  tree:add_le(f.time_yday, p(16, 2))
  tree:add(f.time_wday, p(18, 1))
  tree:add(f.time_hour, p(19, 1))
  tree:add(f.time_minute, p(20, 1))
  tree:add(f.time_second, p(21, 1))
  tree:add_le(f.time_fraction, p(22, 4))
  tree:add_le(f.time_offset, p(26, 4))
  tree:add_le(f.time_status, p(30, 2))
end

local function add_zone_moment(tree, p, at, label)
  local t = tree:add(p(at, 20), label)
  t:add_le(f.tz_year, p(at, 2))
  t:add(f.tz_month, p(at + 2, 1))
  t:add(f.tz_mday, p(at + 3, 1))
  t:add(f.tz_wday, p(at + 6, 1))
  t:add(f.tz_hour, p(at + 7, 1))
  t:add(f.tz_minute, p(at + 8, 1))
  t:add(f.tz_second, p(at + 9, 1))
end

local function add_port_settings(tree, p, at)
  tree:add_le(f.port_baud, p(at, 4))
  tree:add(f.port_framing, p(at + 4, 4))
  tree:add(f.port_mode, p(at + 10, 1))
  tree:add(f.port_string_type, p(at + 11, 1))
end

-- Record decoders by code, each with the payload length it needs.
local records = {
  [0x0004] = { 32, "Time record", add_time },
  [0x000B] = { 32, "Capture event", add_time },
  [0x0005] = { 24, "Position", function(tree, p)
    tree:add(f.pos_x, p(0, 8), wire_double(p(0, 8)))
    tree:add(f.pos_y, p(8, 8), wire_double(p(8, 8)))
    tree:add(f.pos_z, p(16, 8), wire_double(p(16, 8)))
  end },
  [0x000D] = { 6, "Satellite counts", function(tree, p)
    tree:add_le(f.sats_good, p(2, 2))
    tree:add_le(f.sats_in_view, p(4, 2))
  end },
  [0x0015] = { 86, "Receiver information", function(tree, p)
    tree:add_le(f.ri_model, p(0, 2))
    tree:add_le(f.ri_revision, p(2, 2))
    tree:add(f.ri_revision_name, p(4, 17))
    tree:add(f.ri_model_name, p(22, 17))
    tree:add(f.ri_serial, p(39, 17))
    tree:add(f.ri_epld, p(56, 9))
    tree:add(f.ri_channels, p(65, 1))
    tree:add_le(f.ri_ticks, p(66, 4))
    tree:add_le(f.ri_features, p(70, 4))
    tree:add_le(f.ri_freq_mant, p(74, 2))
    tree:add_le(f.ri_freq_exp, p(76, 2))
    tree:add(f.ri_osc_type, p(78, 1))
    tree:add(f.ri_osc_flags, p(79, 1))
    tree:add(f.ri_ucaps, p(80, 1))
    tree:add(f.ri_ports, p(81, 1))
    tree:add(f.ri_str_types, p(82, 1))
    tree:add(f.ri_prog_outs, p(83, 1))
    tree:add_le(f.ri_flags, p(84, 2))
  end },
  [0x0007] = { 60, "Time zone", function(tree, p)
    tree:add_le(f.tz_offset, p(0, 4))
    tree:add_le(f.tz_dst_offset, p(4, 4))
    add_zone_moment(tree, p, 8, "Daylight saving on")
    add_zone_moment(tree, p, 28, "Daylight saving off")
    tree:add(f.tz_name, p(48, 6))
    tree:add(f.tz_dst_name, p(54, 6))
  end },
  [0x0017] = { 38, "Serial port", function(tree, p)
    tree:add_le(f.port_index, p(0, 2))
    add_port_settings(tree, p, 2)
    tree:add_le(f.port_baud_mask, p(18, 4))
    tree:add_le(f.port_framing_mask, p(22, 4))
    tree:add_le(f.port_type_mask, p(26, 4))
  end },
  [0x0018] = { 18, "Serial port settings", function(tree, p)
    tree:add_le(f.port_index, p(0, 2))
    add_port_settings(tree, p, 2)
  end },
  [0x0008] = { 22, "Clock link ports", function(tree, p)
    local com0 = tree:add(p(0, 10), "COM0")
    com0:add_le(f.port_baud, p(0, 4))
    com0:add(f.port_framing, p(4, 4))
    com0:add(f.port_mode, p(20, 1))
    local com1 = tree:add(p(10, 10), "COM1")
    com1:add_le(f.port_baud, p(10, 4))
    com1:add(f.port_framing, p(14, 4))
    com1:add(f.port_mode, p(21, 1))
  end },
  [0x0800] = { 20, "LAN module settings", function(tree, p)
    tree:add_le(f.lan_ip, p(0, 4))
    tree:add_le(f.lan_mask, p(4, 4))
    tree:add_le(f.lan_gateway, p(12, 4))
  end },
  [0x0901] = { 102, "Password record", function(tree, p)
    tree:add_le(f.pw_change, p(0, 4))
    tree:add(f.pw_current, p(38, 32))
    tree:add(f.pw_new, p(70, 32))
  end },
}

function quartell.dissector(tvb, pinfo, root)
  pinfo.cols.protocol = "QUARTELL"
  local tree = root:add(quartell, tvb())
  if tvb:len() < 9 then
    tree:add_proto_expert_info(ef_short)
    return
  end
  local cmd = tvb(1, 2):le_uint()
  local code = bit32.band(cmd, 0x0FFF)
  local len = tvb(3, 2):le_uint()
  local name = code_names[cmd] or code_names[code] or "unknown code"

  tree:add(f.start, tvb(0, 1))
  tree:add_le(f.cmd, tvb(1, 2))
  tree:add(f.code, tvb(1, 2), code)
  tree:add(f.name, tvb(1, 2), name)
  tree:add_le(f.flags, tvb(1, 2))
  tree:add_le(f.len, tvb(3, 2))

  local have = tvb:len() - 9
  local payload = nil
  if len > have then
    tree:add_proto_expert_info(ef_short)
  elseif len > 0 then
    payload = tvb(9, len)
  end

  local data_item = tree:add_le(f.data_csum, tvb(5, 2))
  local data_good = (payload and sum(payload) or 0) == tvb(5, 2):le_uint()
  tree:add(f.data_csum_status, tvb(5, 2), data_good and 1 or 0)
  if not data_good then data_item:add_proto_expert_info(ef_bad_checksum, "Bad data checksum") end

  local hdr_item = tree:add_le(f.hdr_csum, tvb(7, 2))
  local hdr_good = sum(tvb(1, 6)) == tvb(7, 2):le_uint()
  tree:add(f.hdr_csum_status, tvb(7, 2), hdr_good and 1 or 0)
  if not hdr_good then hdr_item:add_proto_expert_info(ef_bad_checksum, "Bad header checksum") end

  local info = string.format("0x%04X %s len=%d", cmd, name, len)
  if payload then
    tree:add(f.payload, payload)
    local record = records[code]
    if record and len >= record[1] then
      local sub = tree:add(payload, record[2])
      record[3](sub, payload)
    elseif len == 2 then
      tree:add_le(f.index, payload)
    end
  end
  if not (data_good and hdr_good) then info = info .. " [bad checksum]" end
  pinfo.cols.info = info
end

local user0 = (wtap_encaps and wtap_encaps.USER0) or wtap.USER0
DissectorTable.get("wtap_encap"):add(user0, quartell)
