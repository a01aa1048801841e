/*
 * Holds the simulator's help text, its profile names and its command-line parser. ParseOptions
 * builds two tables, one for options that take a value and one for switches. Each entry is a small
 * function that checks its text and stores the result in the Options of the returned ParseResult.
 * The arguments are walked once, in order, and a value is taken either from --name=value or from
 * the next argument. The first bad argument ends parsing with the error text set; fields that were
 * never given keep the values ParseResult was built with.
 */
#include "clocksim/options.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace quartell::clocksim {

// The ranges and forms listed here restate the checks in ParseOptions, such as --com-ports at most
// 8 or --status-length 350, 372 or 942. A change to one belongs in the other.
std::string HelpText() {
  return R"(clocksim - a simulated ZRT70x reference clock with its LAN module

Usage: clocksim [options]

Network (the LAN module):
  --tcp ADDR:PORT        listen for the program on this TCP address (default 127.0.0.1:10001);
                         port 0 lets the system choose (the chosen port is printed)
  --no-tcp               no network side
  --udp-port N           answer the module query (00 00 00 F8) of the address check and of the
                         module search on this UDP port (default 30718; 0 lets the system
                         choose); it listens on all addresses but answers only queries sent to
                         the TCP address or to a broadcast address of its network (for
                         127.0.0.1: 127.255.255.255 or 255.255.255.255), from the TCP address
  --no-udp               do not answer the module query
  --password TEXT        the module's network password (default tarvenol): at most 16
                         characters, each one the program accepts (codes 33 to 127: no
                         blanks, nothing beyond ASCII)

Serial:
  --no-pty               no pseudo-terminal
                         The pseudo-terminal starts at 19200 baud. The clock hears and sends only
                         while the line speed the program set equals the baud rate of its COM0
                         (0x0008, or port 0 of 0x0018; "DFC" received at that speed brings it
                         back to 19200 "8N1"). Framing cannot be checked on a pseudo-terminal.
  --link PATH            create PATH as a symbolic link to the pseudo-terminal (e.g. data/COM1);
                         an existing entry there is replaced only when it is a dangling symbolic
                         link or one to a pseudo-terminal (/dev/pts/..., left by an earlier run),
                         otherwise the simulator refuses to start; at exit the link is removed
                         if it is still the one this run made

The clock:
  --profile NAME         gps (default): GPS clock with receiver information
                         gnss: GPS/GLONASS clock with receiver information
                         zrt714, zrt718: older clocks without receiver information
                         qlw: long-wave (DCF77 correlation) receiver
  --com-ports N          serial ports of the clock (default 2, at most 8)
  --prog-outputs N       programmable pulse outputs (default 3, at most 8)
  --string-types N       serial string types (default 4, at most 8)
  --channels N           receiver channels (default 12, at most 12)
  --features HEX         feature bits of the receiver information (default: the profile's)
  --oscillator N         oscillator type code (default 4, OCXO MQ; 7 = rubidium)
  --rb-calibration SEC   a rubidium oscillator reports itself uncalibrated (bit 11 of the time
                         status) for SEC seconds after start or restart (default 900)
  --model-name TEXT      identification text (default: the profile's, e.g. ZRT705, QLW511)
  --serial-number TEXT   serial number text (default 314000012345)
  --status-length N      length of the receiver status record 0x0303: 350, 372 or 942
                         (default 372; 350 for zrt714/zrt718)
  --zero-receiver-info   zrt714/zrt718 answer the receiver information request with a record
                         whose model word is 0 (by default they do not answer it at all)
  --scu                  a signal changeover unit sends its status (0x0820) every second; its
                         control commands (0x0820, 8 bytes: master choice, outputs disabled,
                         remote mode, message source) show in its next status
  --multiref N,P[,SEC]   a multi-reference clock with N source slots (1 to 32), the first P of
                         them priority slots: GPS, IRIG, PPS, 10 MHz, NTP, PTP and more; they
                         lock one after another, their offsets wander, the second source jumps
                         by 400 ns for a quarter of every SEC seconds (default 60), the last one
                         fails for half of it and comes back; the clock follows the first good
                         priority slot; slot writes (0x0026) are read back (0x0027)
  --sync-after SEC       seconds after start or restart until the clock is synchronised (3)
  --antenna-fault        report the antenna as disconnected
  --position LAT,LON,ALT receiver position in degrees and metres (default 47.0707,15.4395,365)
  --quiet                no spontaneous traffic (time records, status, satellites, text)
  --text-every SEC       a plain text line between frames every SEC seconds (20; 0 = never)
  --seed N               seed of the simulated sky and noise (default 1)
  --sky-speed N          satellites cross the sky N times faster than usual (default 1)

Faults (frames the clock sends; the LAN module's own login replies are not affected):
  --drop-every N         drop every Nth frame
  --corrupt-every N      damage one byte of every Nth frame (its checksum no longer fits)
  --delay MS             send every frame MS milliseconds late
  --flood BYTES          send that many bytes a second of extra valid time records
                         to every peer, in slices every 10 ms (a load test)
  --mute-after N         stop sending on a connection after receiving N frames on it
  --close-after N        close a TCP connection after receiving N frames on it (on the serial
                         line, where nothing can be closed, the clock falls silent instead)
  --stall CODE:N         answer the first N requests of CODE (hex, e.g. 0x0101), then no more
                         of that code (everything else goes on as usual)
  --ignore-write CODE    take writes of CODE (hex, e.g. 0x0007) without keeping them: a
                         read-back shows what the clock had before (may be given more than once)

Replay:
  --replay FILE          answer as the clock of a recording did (FILE: pcapng written by
                         quartell-cli --record or quartell record=FILE): each request gets the
                         reply the recorded clock gave to the same request (code and payload;
                         the n-th time the n-th recorded reply, then the last again); what it
                         sent unasked goes out once a second, the recorded seconds in turn, the
                         clock time of time records moving on with real time; a request the
                         recording does not hold is logged (ev replay-missing) and unanswered.
                         Given more than once, the recordings are played as one. The clock
                         options above and the plain text lines do not apply.

Log:
  --log FILE             write the log to FILE instead of standard output
  --log-tx               log the frames sent as well

  --help                 this text

Start-up lines on standard output: "tcp ADDR:PORT", "udp PORT", "serial DEVICE", "link PATH",
then "ready". Log lines, one per event:
  rx cmd=0x0015 len=0 via=tcp1 enc            a frame received (cmd with its flag bits)
  rx cmd=0x0007 len=60 data=100E... via=serial  payload in hexadecimal
  rx-drop reason=hdr-csum via=serial           a frame that was thrown away
  rx-drop reason=baud via=serial               bytes received while the line speed is not COM0's
  rx-text "DFC" via=serial                     text received between frames
  ev com0-speed baud=4800                      COM0's new rate in force (a write of 0x0008/0x0018)
  tx cmd=0x0004 len=32 via=serial              a frame sent (with --log-tx)
  ev ...                                       connections, logins, faults
SIGINT or SIGTERM stop the simulator cleanly.
)";
}

// These strings are exactly what --profile accepts, since its setter compares the argument against
// each of them. "?" is returned only for a value outside the enumeration.
const char* ProfileName(ProfileKind kind) {
  switch (kind) {
    case ProfileKind::kGps:
      return "gps";
    case ProfileKind::kGnss:
      return "gnss";
    case ProfileKind::kZrt714:
      return "zrt714";
    case ProfileKind::kZrt718:
      return "zrt718";
    case ProfileKind::kQlw:
      return "qlw";
  }
  return "?";
}

namespace {

// from_chars takes no leading blank or plus sign, and p != end rejects trailing characters, so
// "12x" and " 12" both fail. The range is inclusive, and out is left untouched on failure.
bool ParseInt(const std::string& text, long min, long max, long& out) {
  long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || v < min || v > max) return false;
  out = v;
  return true;
}

// What the program lets a user type as a network password.
bool PasswordAcceptable(const std::string& text) {
  if (text.size() > 16) return false;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 33 || code > 127) return false;
  }
  return true;
}

// A hexadecimal number, with or without 0x in front.
bool ParseHex(const std::string& text, uint32_t& out) {
  // rfind with position 0 only tests the start of the text, so "0x1F", "0X1F" and "1F" all parse
  // to 31. The prefix is stripped here because from_chars in base 16 does not accept it.
  const std::string hex =
      text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? text.substr(2) : text;
  const char* end = hex.data() + hex.size();
  auto [p, ec] = std::from_chars(hex.data(), end, out, 16);
  // The empty check rejects "" and a bare "0x". A value beyond 32 bits makes from_chars report out
  // of range, so it fails too.
  return !hex.empty() && ec == std::errc() && p == end;
}

// A command code in hexadecimal: 12 bits, not 0.
bool ParseCode(const std::string& text, uint16_t& out) {
  uint32_t code = 0;
  // Keeps the code to 12 bits: 0x0101 passes, while 0x1101 and 0 fail.
  if (!ParseHex(text, code) || code == 0 || code > 0x0FFF) return false;
  out = static_cast<uint16_t>(code);
  return true;
}

// strtod skips leading blanks and also reads forms such as "inf" and "nan", so " 1.5" passes while
// "1.5 " fails the whole-text check. Callers that need a finite value check its range themselves.
bool ParseDouble(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  // fail stores the message and returns a copy of r, so each error path is a single return
  // statement.
  auto fail = [&r](const std::string& msg) {
    r.error = msg;
    return r;
  };
  using Setter = std::function<bool(const std::string&)>;
  // The setter keeps a reference to one field of o, which lives in r for the whole call. It writes
  // the field only when the full text parses within [min, max].
  auto int_opt = [](int& field, long min, long max) -> Setter {
    return [&field, min, max](const std::string& v) {
      long n = 0;
      if (!ParseInt(v, min, max, n)) return false;
      field = static_cast<int>(n);
      return true;
    };
  };
  // Options that take a value.
  const std::map<std::string, Setter> valued = {
      {"--tcp",
       [&o](const std::string& v) {
         // The last colon splits the value, so the address part may contain colons: "::1:10001"
         // gives address "::1" and port 10001. A leading colon means an empty address and fails.
         // Port 0 is allowed, and the address itself is not checked here.
         auto colon = v.rfind(':');
         if (colon == std::string::npos || colon == 0) return false;
         long port = 0;
         if (!ParseInt(v.substr(colon + 1), 0, 65535, port)) return false;
         o.tcp_address = v.substr(0, colon);
         o.tcp_port = static_cast<uint16_t>(port);
         return true;
       }},
      {"--udp-port",
       [&o](const std::string& v) {
         long port = 0;
         if (!ParseInt(v, 0, 65535, port)) return false;
         o.udp_port = static_cast<uint16_t>(port);
         return true;
       }},
      {"--password",
       [&o](const std::string& v) {
         if (!PasswordAcceptable(v)) return false;
         o.password = v;
         return true;
       }},
      {"--link",
       [&o](const std::string& v) {
         // link_path is stored before the check, but an empty value makes the parse fail, so the
         // stored value never takes effect.
         o.link_path = v;
         return !v.empty();
       }},
      {"--profile",
       [&o](const std::string& v) {
         // The match is exact, so "GPS" or "zrt-714" is rejected.
         for (auto k : {ProfileKind::kGps, ProfileKind::kGnss, ProfileKind::kZrt714,
                        ProfileKind::kZrt718, ProfileKind::kQlw}) {
           if (v == ProfileName(k)) {
             o.profile = k;
             return true;
           }
         }
         return false;
       }},
      {"--com-ports", int_opt(o.com_ports, 0, 8)},
      {"--prog-outputs", int_opt(o.prog_outputs, 0, 8)},
      {"--string-types", int_opt(o.string_types, 0, 8)},
      {"--channels", int_opt(o.channels, 0, 12)},
      {"--features",
       [&o](const std::string& v) {
         uint32_t f = 0;
         if (!ParseHex(v, f)) return false;
         o.features = f;
         return true;
       }},
      {"--oscillator", int_opt(o.oscillator, 0, 255)},
      {"--rb-calibration", int_opt(o.rb_calibration, 0, 1000000)},
      {"--model-name",
       [&o](const std::string& v) {
         // The model name needs 1 to 16 characters, while the serial number below may be empty.
         if (v.empty() || v.size() > 16) return false;
         o.model_name = v;
         return true;
       }},
      {"--serial-number",
       [&o](const std::string& v) {
         if (v.size() > 16) return false;
         o.serial_number = v;
         return true;
       }},
      {"--status-length",
       [&o](const std::string& v) {
         long n = 0;
         // The numeric range only screens out junk; just the three exact lengths are kept.
         if (!ParseInt(v, 0, 1000, n) || (n != 350 && n != 372 && n != 942)) return false;
         o.status_length = static_cast<int>(n);
         return true;
       }},
      {"--sync-after", int_opt(o.sync_after, 0, 86400)},
      {"--multiref",
       [&o](const std::string& v) {
         // The value has the form N,P[,SEC]; with no second comma, c2 is npos and P runs to the
         // end. P's upper bound is the N just parsed, so "4,5" fails, "4,4" passes and "4,2,30"
         // sets a 30-second period.
         const auto c1 = v.find(',');
         if (c1 == std::string::npos) return false;
         const auto c2 = v.find(',', c1 + 1);
         long n = 0, p = 0;
         double period = 60.0;
         if (!ParseInt(v.substr(0, c1), 1, 32, n) ||
             !ParseInt(v.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1),
                       0, n, p))
           return false;
         // The range test is negated as a whole so that NaN, which compares false with both
         // bounds, is rejected too.
         if (c2 != std::string::npos &&
             (!ParseDouble(v.substr(c2 + 1), period) || !(period >= 1.0 && period <= 86400.0)))
           return false;
         // The fields are written only after every part has passed, so a bad --multiref changes
         // nothing.
         o.multiref_slots = static_cast<int>(n);
         o.multiref_priorities = static_cast<int>(p);
         o.multiref_period = period;
         return true;
       }},
      {"--position",
       [&o](const std::string& v) {
         // When there is no first comma, c2 is set from c1 and is npos as well, so a single test
         // covers fewer than two commas. A third comma leaves text in the altitude part, and
         // ParseDouble then fails. The altitude has no range check.
         auto c1 = v.find(',');
         auto c2 = c1 == std::string::npos ? c1 : v.find(',', c1 + 1);
         if (c2 == std::string::npos) return false;
         double lat = 0, lon = 0, alt = 0;
         if (!ParseDouble(v.substr(0, c1), lat) ||
             !ParseDouble(v.substr(c1 + 1, c2 - c1 - 1), lon) ||
             !ParseDouble(v.substr(c2 + 1), alt) || lat < -90 || lat > 90 || lon < -180 ||
             lon > 180)
           return false;
         o.latitude = lat;
         o.longitude = lon;
         o.altitude = alt;
         return true;
       }},
      {"--text-every", int_opt(o.text_every, 0, 86400)},
      {"--seed",
       [&o](const std::string& v) {
         long n = 0;
         // The value is limited to 0..0x7FFFFFFF and then stored as an unsigned 32-bit seed.
         if (!ParseInt(v, 0, 0x7FFFFFFF, n)) return false;
         o.seed = static_cast<uint32_t>(n);
         return true;
       }},
      {"--sky-speed", int_opt(o.sky_speed, 1, 10000)},
      {"--drop-every", int_opt(o.drop_every, 0, 1000000)},
      {"--corrupt-every", int_opt(o.corrupt_every, 0, 1000000)},
      {"--delay", int_opt(o.delay_ms, 0, 600000)},
      {"--mute-after", int_opt(o.mute_after, 0, 100000000)},
      {"--close-after", int_opt(o.close_after, 0, 100000000)},
      {"--flood", int_opt(o.flood, 0, 100000000)},
      {"--stall",
       [&o](const std::string& v) {
         // The first colon splits CODE from N: "0x0101:3" stalls code 0x0101 after three answers.
         // N may be 0, and the code must pass the same 12-bit rule as --ignore-write.
         const auto colon = v.find(':');
         if (colon == std::string::npos) return false;
         uint16_t code = 0;
         long n = 0;
         if (!ParseCode(v.substr(0, colon), code) ||
             !ParseInt(v.substr(colon + 1), 0, 100000000, n))
           return false;
         o.stall_code = static_cast<uint16_t>(code);
         o.stall_after = static_cast<int>(n);
         return true;
       }},
      {"--ignore-write",
       [&o](const std::string& v) {
         uint16_t code = 0;
         if (!ParseCode(v, code)) return false;
         // Each use appends one entry, so the option can repeat; duplicates are kept as given.
         o.ignore_writes.push_back(code);
         return true;
       }},
      {"--replay",
       [&o](const std::string& v) {
         // The path is appended before the empty check, but an empty value makes the whole parse
         // fail.
         o.replay_paths.push_back(v);
         return !v.empty();
       }},
      {"--log",
       [&o](const std::string& v) {
         o.log_path = v;
         return !v.empty();
       }},
  };
  // Switches.
  const std::map<std::string, std::function<void()>> switches = {
      {"--no-tcp", [&o] { o.tcp = false; }},
      {"--no-udp", [&o] { o.udp = false; }},
      {"--no-pty", [&o] { o.pty = false; }},
      {"--scu", [&o] { o.scu = true; }},
      {"--zero-receiver-info", [&o] { o.zero_receiver_info = true; }},
      {"--antenna-fault", [&o] { o.antenna_fault = true; }},
      {"--quiet", [&o] { o.quiet = true; }},
      {"--log-tx", [&o] { o.log_tx = true; }},
      {"--help", [&r] { r.help = true; }},
      {"-h", [&r] { r.help = true; }},
  };

  // Arguments are handled strictly in order; a later use of the same option overwrites an earlier
  // one, except for the options that append.
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Switches are looked up first, and a switch given with "=value" is an error rather than
    // ignored. --help only sets the flag, and parsing goes on. A later error still returns with
    // help set, and main checks help before the error.
    if (auto s = switches.find(name); s != switches.end()) {
      if (has_value) return fail("option " + name + " takes no value");
      s->second();
      continue;
    }
    auto v = valued.find(name);
    // The message quotes args[i], the argument as given, including any "=value" part.
    if (v == valued.end()) return fail("unknown option " + args[i]);
    if (!has_value) {
      // The next argument is taken as the value even when it looks like an option: "--log --quiet"
      // logs to a file named "--quiet".
      if (i + 1 >= args.size()) return fail("option " + name + " needs a value");
      value = args[++i];
    }
    if (!v->second(value)) {
      // --password gets its own message that spells out the rule, since the generic form would
      // echo the rejected password.
      if (name == "--password")
        return fail(
            "bad value for --password: at most 16 characters, each with a code from 33 "
            "to 127 (no blanks, nothing beyond ASCII), as the program accepts");
      return fail("bad value for " + name + ": " + value);
    }
  }
  // This check runs after all arguments, so the order of --no-tcp and --no-pty does not matter.
  // --no-udp does not count toward it.
  if (!o.tcp && !o.pty) return fail("nothing to serve: both --no-tcp and --no-pty given");
  return r;
}

}  // namespace quartell::clocksim
