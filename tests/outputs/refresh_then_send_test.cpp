// Refresh, then Send, without touching a field: the clock gets back exactly what it sent, even
// where the window can show the value only rounded, cut to whole hours, clamped, or not at all.
// Where the operator edits the field, the window's own conversion applies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "core/parameter_panel.h"
#include "link/codes.h"
#include "outputs/gpio_form.h"
#include "outputs/irig_panel.h"
#include "outputs/synth_form.h"
#include "reference/ref_settings_panel.h"
#include "reference/time_scale_panel.h"

namespace quartell {
namespace {

using Bytes = std::vector<uint8_t>;
using test::CoreRig;

// One answer the fake clock gives: a record code and its raw little-endian payload, fed to the
// window through test::ReplyTo.
struct Reply {
  uint16_t code;
  Bytes payload;
};

// One window and one record under test. make builds the window, refresh and send name its buttons,
// and write_code picks the frame that Send is judged by. edit runs on a second, fresh window, and
// edited is the payload expected from it.
struct RoundTrip {
  const char* what;
  std::function<std::unique_ptr<core::ParameterPanel>(core::AppContext&)> make;
  std::vector<Reply> replies;  // what the clock answers, on activation and again on Refresh
  const char* refresh;
  const char* send;
  uint16_t write_code;
  std::optional<Bytes> untouched;  // what Send writes; nothing when the window refuses
  std::function<void(ui::Form&)> edit;
  Bytes edited;  // what Send writes after the edit
};

// Fits a window constructor to the make signature, so each case can name its window class as
// Make<P>.
template <class P>
std::unique_ptr<core::ParameterPanel> Make(core::AppContext& ctx) {
  return std::make_unique<P>(ctx);
}

// Selects the first item whose text matches exactly. If none matches, the failure is recorded, the
// test goes on with the list unchanged, and the later payload check fails as well.
void Select(ui::Form& f, const char* list, const std::string& text) {
  auto& l = f.Get<ui::ComboBox>(list);
  for (size_t i = 0; i < l.Items().size(); ++i)
    if (l.Items()[i] == text) return l.SetIndex(static_cast<int>(i));
  ADD_FAILURE() << "no item " << text << " in " << list;
}

// The captured pointers point at string literals in kCases, which live for the whole run, so
// copying the pointers into the lambda is enough.
std::function<void(ui::Form&)> Typing(const char* edit, const char* text) {
  return [=](ui::Form& f) { f.Get<ui::Edit>(edit).Type(text); };
}

std::function<void(ui::Form&)> Choosing(const char* list, const char* text) {
  return [=](ui::Form& f) { Select(f, list, text); };
}

// The time code input: format IEEE1344 of all twenty, and the offset in minutes.
std::vector<Reply> TimeCode(uint8_t lo, uint8_t hi) {
  // The info mask 0x000FFFFF has its twenty low bits set. The offset record is two bytes, low byte
  // first: TimeCode(0x4A, 0x01) is 0x014A = 330 minutes.
  return {{link::kCodeTimeCodeInputInfo, {0x06, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x0F, 0x00}},
          {link::kCodeTimeCodeInputOffset, {lo, hi}}};
}

// The HaveQuick input: format HaveQuick II, external PPS, the offset in seconds; all formats
// and both flags available.
std::vector<Reply> HaveQuick(Bytes offset) {
  // The info record is the 16-byte settings block (four header bytes, the four-byte offset, zero
  // padding) followed by six more bytes. HaveQuickSettings with the same offset therefore gives
  // the part Send writes back. Example: {0x18, 0x15, 0, 0} is 0x1518 = 5400 s.
  Bytes b = {0x01, 0x00, 0x04, 0x00};
  b.insert(b.end(), offset.begin(), offset.end());
  b.resize(16, 0);
  b.insert(b.end(), {0x3F, 0x00, 0x00, 0x00, 0x06, 0x00});
  return {{link::kCodeHaveQuickInputInfo, b}};
}

// Only the first 16 bytes of the HaveQuick info record are written back; the six trailing bytes
// never appear in Send's payload.
Bytes HaveQuickSettings(Bytes offset) {
  Bytes b = {0x01, 0x00, 0x04, 0x00};
  b.insert(b.end(), offset.begin(), offset.end());
  b.resize(16, 0);
  return b;
}

// One GPIO, an input frequency of 10 MHz with the stored slip (thousandths of a cycle).
Bytes GpioSettings(Bytes slip) {
  // The fields the window neither shows nor edits hold distinct non-zero bytes, so a Send that
  // zeroed or shifted them would not match. The slip is little-endian: {0x40, 0x06, 0, 0} is
  // 0x0640 = 1600.
  Bytes b = {0x00, 0x00, 0x00, 0x00,                          // type 0: Freq. In
             0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // not edited
             0x80, 0x96, 0x98, 0x00,                          // 10000000 Hz
             0x00, 0x00, 0x00, 0x00};                         // written as 0
  b.insert(b.end(), slip.begin(), slip.end());
  b.insert(b.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1, 0xA2, 0xA3, 0xA4});
  return b;
}
// The summary's first byte is 1, for one GPIO. The info record is the GPIO index, then the
// settings, then forty zero capability bytes.
std::vector<Reply> Gpio(Bytes slip) {
  Bytes info = {0x00, 0x00, 0x00, 0x00};  // GPIO 0
  const Bytes s = GpioSettings(slip);
  info.insert(info.end(), s.begin(), s.end());
  Bytes caps(40, 0);  // hardware type 0
  info.insert(info.end(), caps.begin(), caps.end());
  return {{link::kCodeGpioSummary, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
          {link::kCodeGpioInfo, info}};
}
// The write payload is the index plus the settings, without the capability bytes, so only the
// settings take part in the round trip.
Bytes GpioWrite(Bytes slip) {
  Bytes b = {0x00, 0x00, 0x00, 0x00};
  const Bytes s = GpioSettings(slip);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// How the edited payloads are worked out. Time code offsets are sent as minutes: "-5" h is -300 =
// 0xFED4, "-12" is -720 = 0xFD30, "1" is 60 = 0x003C. HaveQuick offsets are sent as seconds: "-2"
// h is -7200 = 0xFFFFE3E0, "12" is 43200 = 0x0000A8C0. GPIO slip is sent in thousandths: "2,0" is
// 2000 = 0x07D0, "0,5" is 500 = 0x01F4. An untouched value of nullopt means no write at all is
// expected.
const RoundTrip kCases[] = {
    {"time code offset +330 min (5 h 30)", Make<reference::TRefSettingsPanel>, TimeCode(0x4A, 0x01),
     "Refresh", "Send", link::kCodeTimeCodeInputOffset, Bytes{0x4A, 0x01},
     Typing("RefOffset", "-5"), Bytes{0xD4, 0xFE}},
    {"time code offset +13 h (shown as 12)", Make<reference::TRefSettingsPanel>,
     TimeCode(0x0C, 0x03), "Refresh", "Send", link::kCodeTimeCodeInputOffset, Bytes{0x0C, 0x03},
     Typing("RefOffset", "-12"), Bytes{0x30, 0xFD}},
    {"time code offset -59 min (shown as 0)", Make<reference::TRefSettingsPanel>,
     TimeCode(0xC5, 0xFF), "Refresh", "Send", link::kCodeTimeCodeInputOffset, Bytes{0xC5, 0xFF},
     Typing("RefOffset", "1"), Bytes{0x3C, 0x00}},
    {"HaveQuick offset +5400 s (1 h 30)", Make<reference::TRefSettingsPanel>,
     HaveQuick({0x18, 0x15, 0x00, 0x00}), "Refresh", "SendHQSettings",
     link::kCodeHaveQuickInputSettings, HaveQuickSettings({0x18, 0x15, 0x00, 0x00}),
     Typing("HaveQuickOffset", "-2"), HaveQuickSettings({0xE0, 0xE3, 0xFF, 0xFF})},
    {"HaveQuick offset -43199 s (shown as -11)", Make<reference::TRefSettingsPanel>,
     HaveQuick({0x41, 0x57, 0xFF, 0xFF}), "Refresh", "SendHQSettings",
     link::kCodeHaveQuickInputSettings, HaveQuickSettings({0x41, 0x57, 0xFF, 0xFF}),
     Typing("HaveQuickOffset", "12"), HaveQuickSettings({0xC0, 0xA8, 0x00, 0x00})},
    {"IRIG code 16 of all, both flags",
     Make<outputs::TIRIGPanel>,
     {{link::kCodeIrigInfo, {0x10, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00}}},
     "Refresh",
     "Send",
     link::kCodeIrigSettings,
     Bytes{0x10, 0x00, 0x03, 0x00},
     Choosing("IrigCode", "B002+B122"),
     Bytes{0x00, 0x00, 0x03, 0x00}},
    {"IRIG code 5 the mask does not list",
     Make<outputs::TIRIGPanel>,
     {{link::kCodeIrigInfo, {0x05, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00}}},
     "Refresh",
     "Send",
     link::kCodeIrigSettings,
     std::nullopt,
     Choosing("IrigCode", "B002+B122"),
     Bytes{0x00, 0x00, 0x02, 0x00}},
    {"time scale TAI, mask UTC and GPS only",
     Make<reference::TTimeScalePanel>,
     {{link::kCodeTimeScale, {0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}}},
     "RefreshButton",
     "SendButton",
     link::kCodeTimeScale,
     Bytes{0x02, 0x00},
     Choosing("TimeScale", "GPS"),
     Bytes{0x01, 0x00}},
    {"time scale 3, beyond the table",
     Make<reference::TTimeScalePanel>,
     {{link::kCodeTimeScale, {0x03, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00}}},
     "RefreshButton",
     "SendButton",
     link::kCodeTimeScale,
     Bytes{0x03, 0x00},
     Choosing("TimeScale", "TAI"),
     Bytes{0x02, 0x00}},
    {"synthesizer range 7",
     Make<outputs::TSynthForm>,
     {{link::kCodeSynthesizer, {0x0A, 0x00, 0x07, 0x00, 0x10, 0x0E}}},
     "Refresh",
     "Send",
     link::kCodeSynthesizer,
     Bytes{0x0A, 0x00, 0x07, 0x00, 0x10, 0x0E},
     [](ui::Form& f) { f.Get<ui::ComboBox>("FreqRange").SetIndex(4); },
     Bytes{0x0A, 0x00, 0x04, 0x00, 0x10, 0x0E}},
    {"synthesizer 10 MHz, phase -360.0",
     Make<outputs::TSynthForm>,
     {{link::kCodeSynthesizer, {0xE8, 0x03, 0x05, 0x00, 0xF0, 0xF1}}},
     "Refresh",
     "Send",
     link::kCodeSynthesizer,
     Bytes{0xE8, 0x03, 0x05, 0x00, 0xF0, 0xF1},
     [](ui::Form& f) { f.Get<ui::ComboBox>("FreqRange").SetIndex(2); },
     Bytes{0xE8, 0x03, 0x02, 0x00, 0xF0, 0xF1}},
    {"GPIO slip 0", Make<outputs::TGPIOForm>, Gpio({0x00, 0x00, 0x00, 0x00}), "RefreshButton",
     "BitBtn1", link::kCodeGpioWrite, GpioWrite({0x00, 0x00, 0x00, 0x00}),
     Choosing("SlipCycles", "2,0"), GpioWrite({0xD0, 0x07, 0x00, 0x00})},
    {"GPIO slip 1600 (shown as 1,75)", Make<outputs::TGPIOForm>, Gpio({0x40, 0x06, 0x00, 0x00}),
     "RefreshButton", "BitBtn1", link::kCodeGpioWrite, GpioWrite({0x40, 0x06, 0x00, 0x00}),
     Choosing("SlipCycles", "0,5"), GpioWrite({0xF4, 0x01, 0x00, 0x00})},
};

// Runs once per entry of kCases. rig provides the memory link and the timer, and each test builds
// its windows through Shown.
class RefreshThenSend : public ::testing::TestWithParam<RoundTrip> {
 protected:
  // A fresh window that has shown the clock's records, refreshed once.
  std::unique_ptr<core::ParameterPanel> Shown() {
    // Activation sends the window's first requests. Answering them, clicking Refresh and answering
    // again brings the window to the state every check starts from. TakeSent at the end drops
    // those requests, so Send sees only the frames its own click produces.
    auto w = GetParam().make(rig.ctx);
    w->on_activate();
    Answer(*w);
    w->Get<ui::Button>(GetParam().refresh).Click();
    Answer(*w);
    rig.TakeSent();
    return w;
  }
  // Every reply of the case goes in, in order, whatever the window asked for.
  void Answer(core::ParameterPanel& w) {
    for (const Reply& r : GetParam().replies) test::ReplyTo(w, r.code, r.payload);
  }
  // What Send writes under the record's code, if anything.
  std::optional<Bytes> Send(core::ParameterPanel& w) {
    // Takes the first frame under write_code with a non-empty payload. Empty payloads are skipped
    // so that a bare request under the same code is not mistaken for the write; the time scale
    // cases read and write under the same code, kCodeTimeScale.
    w.Get<ui::Button>(GetParam().send).Click();
    const auto sent = rig.TakeSent();
    for (const test::SentFrame& f : sent)
      if (f.code == GetParam().write_code && !f.payload.empty()) return f.payload;
    return std::nullopt;
  }

  // The link and the timer are in place before any window is built, since Shown already sends
  // through the link.
  void SetUp() override {
    rig.AttachMemoryLink();
    rig.StartTimer();
  }
  CoreRig rig;
};

// Two scopes give two windows. The edit runs on a fresh window, so neither check sees the other's
// state, and each window is destroyed at the end of its scope.
TEST_P(RefreshThenSend, UntouchedGoesBackAsItCameEditedIsConverted) {
  {
    auto w = Shown();
    EXPECT_EQ(w->State.Caption(), "Updated");
    EXPECT_EQ(Send(*w), GetParam().untouched);
  }
  {
    auto w = Shown();
    GetParam().edit(*w);
    EXPECT_EQ(w->State.Caption(), "Changed");
    EXPECT_EQ(Send(*w), GetParam().edited);
  }
}

// gtest names must be plain identifiers, and the case descriptions hold spaces and signs, so the
// cases are named by their index instead.
INSTANTIATE_TEST_SUITE_P(Windows, RefreshThenSend, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace quartell
