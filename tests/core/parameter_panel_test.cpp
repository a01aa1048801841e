/*
 * Tests ParameterPanel through two small subclasses driven over an in-memory link: TTestPanel owns
 * one record and TTabPanel one indexed record per tab. Activation calls BeginExchange, which holds
 * back polling, then sends a request. The reply reaches OnReply through the context's reply
 * handler, fills the controls, and ReplyShown ends the exchange. The lamp and state label follow
 * the cycle Receive, Updated, Changed. Replies reach an open panel before the main window, and the
 * handler slot must be empty after any panel or window closes, even when showing it throws.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/parameter_panel.h"
#include "core_rig.h"
#include "link/bytes.h"

namespace quartell::core {
namespace {

using test::CoreRig;
using test::ParseFrames;

constexpr uint16_t kCode = 0x0007;    // read and write code of the test record
constexpr uint16_t kTabbed = 0x0017;  // element read code of the tabbed test panel
// Write code of the tabbed record. Its read-back goes through kTabbed with the element index.
constexpr uint16_t kTabbedWrite = 0x0018;

// A panel with one 4-byte record: a 16-bit value shown in an edit field and a check box.
class TTestPanel : public ParameterPanel {
 public:
  // WatchControls runs after every control is added. Editing a watched field turns the state to
  // Changed, as the life-cycle test shows.
  explicit TTestPanel(AppContext& ctx) : ParameterPanel(ctx, "TTestPanel", "Test", 300, 200) {
    Value = &Add<ui::Edit>("Value", nullptr, ui::Rect{8, 40, 80, 21});
    Flag = &Add<ui::CheckBox>("Flag", nullptr, ui::Rect{8, 70, 80, 17}, "Flag");
    auto& send = Add<ui::Button>("SendRec", nullptr, ui::Rect{8, 160, 75, 25}, "&Send");
    send.on_click = [this] { SendRecClick(); };
    auto& refresh = Add<ui::Button>("RefreshRec", nullptr, ui::Rect{90, 160, 75, 25}, "&Refresh");
    // Refresh opens an exchange before its request, the same pairing activation uses.
    refresh.on_click = [this] {
      BeginExchange();
      Request(kCode);
    };
    WatchControls();
  }
  ui::Edit* Value;
  ui::CheckBox* Flag;
  std::vector<uint16_t> seen;

  // Every reply code is logged in seen before filtering, foreign ones included. Only the record's
  // own code fills the controls. The payload is two little-endian words, value at 0 and flag at 2:
  // 2A 00 01 00 gives 42 and checked.
  void OnReply(const link::LinkFrame& f, uint16_t code) override {
    seen.push_back(code);
    if (code != kCode) return;
    Value->SetText(std::to_string(link::GetU16(f.payload, 0)));
    Flag->SetChecked(link::GetU16(f.payload, 2) != 0);
    // ReplyShown comes after the controls are filled. The test then sees Updated and no unsaved
    // edits.
    ReplyShown();
  }

 protected:
  void OnActivate() override {
    BeginExchange();
    SetHelpContext(8);
    Request(kCode);
  }

 private:
  // Builds the 4-byte record from the controls, sends it with kCode, then asks for it back with
  // kCode. Two frames go out: the record, then an empty request. std::stoi throws on a non-numeric
  // field.
  void SendRecClick() {
    std::vector<uint8_t> rec(4, 0);
    link::PutU16(rec, 0, static_cast<uint16_t>(std::stoi(Value->Text())));
    link::PutU16(rec, 2, Flag->Checked() ? 1 : 0);
    SendAndReadBack(kCode, rec, kCode);
  }
};

// A panel with tabs, one indexed record per tab.
class TTabPanel : public ParameterPanel {
 public:
  // Speed lives on the tab control. WatchTabs lets the panel step in on a tab change so unsaved
  // edits can be offered for saving before on_change runs.
  explicit TTabPanel(AppContext& ctx) : ParameterPanel(ctx, "TTabPanel", "Tabs", 300, 200) {
    Tabs = &Add<ui::TabControl>("TabControl1", nullptr, ui::Rect{8, 30, 280, 120});
    Tabs->SetTabs({"Port 1", "Port 2"});
    Speed = &Add<ui::Edit>("Speed", Tabs, ui::Rect{8, 30, 80, 21});
    WatchControls();
    WatchTabs(*Tabs);
    // A tab change asks for that tab's element, with the index as a 16-bit word: tab 1 sends 01
    // 00.
    Tabs->on_change = [this] {
      BeginExchange();
      SendWord(kTabbed, static_cast<uint16_t>(Tabs->Index()));
    };
  }
  ui::TabControl* Tabs;
  ui::Edit* Speed;

  // The reply's first word is the element index and is not used here. The second is the speed: 80
  // 25 gives 0x2580, which is 9600.
  void OnReply(const link::LinkFrame& f, uint16_t code) override {
    if (code != kTabbed) return;
    Speed->SetText(std::to_string(link::GetU16(f.payload, 2)));
    ReplyShown();
  }

 protected:
  void OnActivate() override {
    BeginExchange();
    SendWord(kTabbed, 0);
  }
  // Runs when a tab change meets unsaved edits and the answer is Yes. It writes index and speed
  // with kTabbedWrite and reads the element back through kTabbed. For tab 0 and 19200 (0x4B00),
  // the record is 00 00 00 4B.
  void SaveCurrentTab() override {
    std::vector<uint8_t> rec(4, 0);
    link::PutU16(rec, 0, static_cast<uint16_t>(Tabs->Index()));
    link::PutU16(rec, 2, static_cast<uint16_t>(std::stoi(Speed->Text())));
    SendAndReadBackElement(kTabbedWrite, rec, kTabbed, static_cast<uint16_t>(Tabs->Index()));
  }
};

// A CoreRig with the memory link attached and the timer running, so Tick delivers fed frames.
// TakeSent parses and then clears what was written, so each call sees only frames sent since the
// previous call.
struct PanelRig : CoreRig {
  PanelRig() {
    AttachMemoryLink();
    StartTimer();
  }
  std::vector<test::SentFrame> TakeSent() {
    auto f = ParseFrames(wire->written);
    wire->ClearWritten();
    return f;
  }
};

struct Look {
  uint32_t colour;
  std::string caption;
  std::string state;
};

// Lamp colour, lamp caption and state label: the three things LedCntl sets.
Look LookOf(const ParameterPanel& p) {
  return {p.Led1.GetColour(), p.Led1.Caption(), p.State.Caption()};
}

void ExpectLook(const ParameterPanel& p, uint32_t colour, const std::string& caption,
                const std::string& state) {
  const Look l = LookOf(p);
  EXPECT_EQ(l.colour, colour);
  EXPECT_EQ(l.caption, caption);
  EXPECT_EQ(l.state, state);
}

// LedCntl maps 1 to Updated and 2 to Receive. Every other value shows Changed, and EditStateNow
// reports 0 for it, including 3 on a panel without the default state.
TEST(ParameterPanel, EditStatesShowOnLampAndLabel) {
  PanelRig rig;
  TTestPanel p(rig.ctx);
  EXPECT_EQ(p.Led1.Geometry().width, 17);
  EXPECT_EQ(p.Led1.Geometry().height, 17);
  struct Case {
    int state;
    uint32_t colour;
    const char* caption;
    const char* text;
    int result;
  };
  for (const Case& c :
       {Case{0, 0x00FFFF, "!", "Changed", 0}, Case{1, 0x00FF00, " ", "Updated", 1},
        Case{2, 0x0000FF, " ", "Receive", 2}, Case{3, 0x00FFFF, "!", "Changed", 0},
        Case{7, 0x00FFFF, "!", "Changed", 0}, Case{-1, 0x00FFFF, "!", "Changed", 0}}) {
    SCOPED_TRACE(c.state);
    p.LedCntl(c.state);
    ExpectLook(p, c.colour, c.caption, c.text);
    EXPECT_EQ(p.EditStateNow(), c.result);
  }
}

// The last constructor argument enables the default state. Here 3 shows the Default look with a
// white caption font, and going back to 1 restores a black font.
TEST(ParameterPanel, DefaultStateOnlyWhereEnabled) {
  PanelRig rig;
  ParameterPanel p(rig.ctx, "TInitPosPanel", "Init", 200, 100, ui::Rect{8, 8, 17, 17}, true);
  p.LedCntl(3);
  ExpectLook(p, 0xFF0000, "i", "Default");
  EXPECT_EQ(p.Led1.FontColour(), 0xFFFFFFu);
  p.LedCntl(1);
  EXPECT_EQ(p.Led1.FontColour(), 0x000000u);
  ExpectLook(p, 0x00FF00, " ", "Updated");
}

// Seven snapshots, taken after: activation, 15 idle ticks, the reply, an edit, Send, a foreign
// reply, and the read-back.
TEST(ParameterPanel, LifeCycleFromReceiveToUpdatedToChangedAndBack) {
  PanelRig rig;
  std::vector<Look> looks;
  // The body runs while the panel is shown modally, so every step falls between activation and
  // close.
  rig.host.OnModal("TTestPanel", [&](ui::Form& f) {
    auto& p = dynamic_cast<TTestPanel&>(f);
    // Activation: request out, lamp red, polling held back.
    EXPECT_TRUE(rig.ctx.poll.exchange_pending);
    EXPECT_EQ(p.HelpContext(), 8);
    auto sent = rig.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, kCode);
    looks.push_back(LookOf(p));

    rig.host.Tick(15);  // no reply yet: nothing changes, no burst
    EXPECT_TRUE(rig.TakeSent().empty());
    looks.push_back(LookOf(p));

    // A reply holding 42 with the flag set. One tick routes it to OnReply.
    rig.Feed(kCode, {0x2A, 0x00, 0x01, 0x00});
    rig.host.Tick();
    EXPECT_EQ(p.Value->Text(), "42");
    EXPECT_TRUE(p.Flag->Checked());
    EXPECT_FALSE(rig.ctx.poll.exchange_pending);
    EXPECT_FALSE(p.Unsaved());
    looks.push_back(LookOf(p));
    rig.TakeSent();  // the burst held back goes out now

    p.Value->SetText("43");
    looks.push_back(LookOf(p));
    EXPECT_TRUE(p.Unsaved());

    // Send returns to Receive and holds polling again. The record carries 43 as 2B 00 together
    // with the unchanged flag.
    f.Get<ui::Button>("SendRec").Click();
    looks.push_back(LookOf(p));
    EXPECT_TRUE(rig.ctx.poll.exchange_pending);
    sent = rig.TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, kCode);
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0x2B, 0x00, 0x01, 0x00}));
    EXPECT_EQ(sent[1].code, kCode);
    EXPECT_TRUE(sent[1].payload.empty());

    // A reply for another code leaves the panel as it is.
    rig.Feed(0x000D, {0, 0, 4, 0, 8, 0});
    rig.host.Tick();
    looks.push_back(LookOf(p));

    // The read-back shows what the clock stored.
    rig.Feed(kCode, {0x2B, 0x00, 0x00, 0x00});
    rig.host.Tick();
    looks.push_back(LookOf(p));
    // The read-back clears the flag, so the panel shows what came back, not what was sent.
    EXPECT_FALSE(p.Flag->Checked());
    f.Close(ui::ModalResult::Ok);
  });

  // OpenPanel returns the modal result given to Close.
  EXPECT_EQ(OpenPanel<TTestPanel>(rig.ctx), ui::ModalResult::Ok);
  ASSERT_EQ(looks.size(), 7u);
  const std::vector<std::string> states = {"Receive", "Receive", "Updated", "Changed",
                                           "Receive", "Receive", "Updated"};
  const std::vector<uint32_t> colours = {0x0000FF, 0x0000FF, 0x00FF00, 0x00FFFF,
                                         0x0000FF, 0x0000FF, 0x00FF00};
  for (size_t i = 0; i < looks.size(); ++i) {
    EXPECT_EQ(looks[i].state, states[i]) << i;
    EXPECT_EQ(looks[i].colour, colours[i]) << i;
  }
  EXPECT_EQ(looks[3].caption, "!");
  // Closed: the slot is empty again and polling goes on.
  EXPECT_FALSE(static_cast<bool>(rig.ctx.reply_handler));
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
}

// Each entry pairs a code the main window handled with how many codes the panel had already seen.
// {0x0ABC, 1} proves the panel got even the unknown code first.
TEST(ParameterPanel, RepliesReachThePanelBeforeTheMainWindowUnknownCodesToo) {
  PanelRig rig;
  TTestPanel* panel = nullptr;
  // For every reply the main window handles: how many replies the panel had seen by then.
  std::vector<std::pair<uint16_t, size_t>> main_saw;
  rig.form.status_handler = [&](const link::LinkFrame&, uint16_t code) {
    main_saw.emplace_back(code, panel ? panel->seen.size() : 0);
  };
  std::vector<uint16_t> panel_seen;
  rig.host.OnModal("TTestPanel", [&](ui::Form& f) {
    panel = &dynamic_cast<TTestPanel&>(f);
    rig.Feed(0x0ABC, {9});
    rig.Feed(kCode, {1, 0, 0, 0});
    rig.host.Tick();
    panel_seen = panel->seen;
    // Reset before the panel closes, so later status_handler calls record 0 instead of reading a
    // closed panel.
    panel = nullptr;
  });
  OpenPanel<TTestPanel>(rig.ctx);
  EXPECT_EQ(panel_seen, (std::vector<uint16_t>{0x0ABC, kCode}));
  EXPECT_EQ(main_saw, (std::vector<std::pair<uint16_t, size_t>>{{0x0ABC, 1}, {kCode, 2}}));
}

// Closing with unsaved edits must neither show a message nor send a frame; the edits are dropped.
TEST(ParameterPanel, ClosingWithUnsavedEditsAsksNothingAndSendsNothing) {
  PanelRig rig;
  rig.host.OnModal("TTestPanel", [&](ui::Form& f) {
    auto& p = dynamic_cast<TTestPanel&>(f);
    rig.Feed(kCode, {5, 0, 0, 0});
    rig.host.Tick();
    p.Value->SetText("6");
    rig.TakeSent();
    f.Close();
  });
  OpenPanel<TTestPanel>(rig.ctx);
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_TRUE(rig.TakeSent().empty());
}

// On Yes, the edited speed is written and read back while tab 0 stays selected. On No, the edits
// are dropped, tab 1 is taken and its element is requested. In both cases one Yes/No question is
// asked and the panel ends in Receive.
TEST(ParameterPanel, TabChangeWithUnsavedEdits) {
  struct Case {
    ui::Answer answer;
    int tab_after;
    std::vector<uint16_t> codes;
  };
  for (const Case& c :
       {Case{ui::Answer::Yes, 0, {kTabbedWrite, kTabbed}}, Case{ui::Answer::No, 1, {kTabbed}}}) {
    SCOPED_TRACE(c.answer == ui::Answer::Yes ? "Yes" : "No");
    PanelRig rig;
    rig.host.answers.push_back(c.answer);
    std::vector<uint16_t> codes;
    std::vector<uint8_t> written_record;
    int tab_after = -1;
    std::string state_after;
    rig.host.OnModal("TTabPanel", [&](ui::Form& f) {
      auto& p = dynamic_cast<TTabPanel&>(f);
      rig.Feed(kTabbed, {0, 0, 0x80, 0x25});
      rig.host.Tick();
      rig.TakeSent();
      p.Speed->SetText("19200");
      // The tab change goes through the panel's unsaved-edit check before it takes effect.
      p.Tabs->RequestIndex(1);
      for (const auto& s : rig.TakeSent()) {
        codes.push_back(s.code);
        if (s.code == kTabbedWrite) written_record = s.payload;
      }
      tab_after = p.Tabs->Index();
      state_after = p.State.Caption();
    });
    OpenPanel<TTabPanel>(rig.ctx);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, "Values have not been saved ! Save them now ?");
    EXPECT_EQ(rig.host.messages[0].caption, "");
    EXPECT_EQ(rig.host.messages[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(tab_after, c.tab_after);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(state_after, "Receive");
    if (c.answer == ui::Answer::Yes) {
      EXPECT_EQ(written_record, (std::vector<uint8_t>{0, 0, 0x00, 0x4B}));
    }
  }
}

// Without edits, no question is asked and the only frame is the request for tab 1.
TEST(ParameterPanel, TabChangeWithoutEditsAsksNothing) {
  PanelRig rig;
  std::vector<test::SentFrame> sent;
  rig.host.OnModal("TTabPanel", [&](ui::Form& f) {
    auto& p = dynamic_cast<TTabPanel&>(f);
    rig.Feed(kTabbed, {0, 0, 0x80, 0x25});
    rig.host.Tick();
    rig.TakeSent();
    EXPECT_TRUE(p.Tabs->RequestIndex(1));
    sent = rig.TakeSent();
  });
  OpenPanel<TTabPanel>(rig.ctx);
  EXPECT_TRUE(rig.host.messages.empty());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, kTabbed);
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{1, 0}));
}

// OpenWindow fills ctx.reply_handler only while the dialog is shown. A reply ticked in during the
// modal run reaches the callback once, and the slot is empty after return.
TEST(OpenWindow, FillsAndEmptiesTheSlot) {
  PanelRig rig;
  ui::Form dialog("TDialog", "Dialog", 100, 100);
  int calls = 0;
  bool filled_while_shown = false;
  rig.host.OnModal("TDialog", [&](ui::Form&) {
    filled_while_shown = static_cast<bool>(rig.ctx.reply_handler);
    rig.Feed(0x0002, {1, 0});
    rig.host.Tick();
  });
  OpenWindow(rig.ctx, dialog, [&](const link::LinkFrame&, uint16_t) { ++calls; });
  EXPECT_TRUE(filled_while_shown);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(static_cast<bool>(rig.ctx.reply_handler));
}

// Both OpenPanel and OpenWindow must empty the slot when the modal run throws. Otherwise the
// window callback, which holds the destroyed dialog by reference, would run on the next reply.
TEST(OpenWindow, SlotIsEmptiedWhenShowingTheWindowThrows) {
  struct Case {
    const char* what;
    std::function<void(PanelRig&)> open;
  };
  const std::vector<Case> cases = {
      {"panel", [](PanelRig& rig) { OpenPanel<TTestPanel>(rig.ctx); }},
      {"window",
       [](PanelRig& rig) {
         ui::Form dialog("TTestPanel", "Dialog", 100, 100);
         OpenWindow(rig.ctx, dialog, [&dialog](const link::LinkFrame&, uint16_t) {
           dialog.SetCaption("reply");  // touches the window: must not run once it is gone
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelRig rig;
    // Both cases show a form named TTestPanel, so this one hook throws for each.
    rig.host.OnModal("TTestPanel", [](ui::Form&) { throw std::runtime_error("window failed"); });
    EXPECT_THROW(c.open(rig), std::runtime_error);
    EXPECT_FALSE(static_cast<bool>(rig.ctx.reply_handler));
    // The next reply goes to the main window alone.
    std::vector<uint16_t> main_saw;
    rig.form.status_handler = [&](const link::LinkFrame&, uint16_t code) {
      main_saw.push_back(code);
    };
    // A reply fed after the failure must reach status_handler alone.
    rig.Feed(kCode, {1, 0, 0, 0});
    rig.host.Tick();
    EXPECT_EQ(main_saw, std::vector<uint16_t>{kCode});
  }
}

}  // namespace
}  // namespace quartell::core
