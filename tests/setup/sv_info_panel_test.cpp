// The satellite view window: its rows, its record handling, its plots and their menus.
#include "setup/sv_info_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/core_rig.h"
#include "core/setup_file.h"
#include "link/codes.h"

namespace quartell::setup {
namespace {

using test::CoreRig;

// Collects, in recorded order, the drawing operations of alternative T from one canvas layer, so a
// test can count dots or read the last text drawn; the position plot test reads layer 1, the
// accumulating layer.
template <class T>
std::vector<T> OpsOf(const ui::Canvas& c, int layer = 0) {
  std::vector<T> out;
  // std::get_if yields null for the other alternatives of the operation variant, so they are
  // skipped instead of throwing as std::get would.
  for (const auto& op : c.Ops(layer))
    if (const T* t = std::get_if<T>(&op)) out.push_back(*t);
  return out;
}

// A 372-byte status record, hand-laid: used satellites 5, 7 and two empty places; quality 1.0;
// no position (all zero beyond).
std::vector<uint8_t> Status372(std::vector<uint8_t> used = {5, 0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF}) {
  // Every byte outside the used list and the quality stays zero, which is what leaves the record
  // without a position.
  std::vector<uint8_t> b(372, 0);
  // The used list goes at offset 26 as four little-endian 16-bit satellite numbers, where 0xFFFF
  // is an empty place; the default therefore holds 5, 7 and two empties.
  std::copy(used.begin(), used.end(), b.begin() + 26);
  const uint8_t one[8] = {0xF0, 0x3F, 0, 0, 0, 0, 0, 0};  // 1.0, words reversed
  // Quality sits at offset 172; the records test reads the same layout with 0xF8, 0x3F back as
  // 1.5.
  std::copy(std::begin(one), std::end(one), b.begin() + 172);
  return b;
}

// Each test gets a rig with an in-memory link and a receiver reported as model 1 with 12 channels;
// the panel is only built when the test calls Open.
class SvInfoPanelTest : public ::testing::Test {
 protected:
  // Runs before the test body, so tests wanting another receiver, other switches or other setup
  // options overwrite rig.ctx after this and before Open.
  void SetUp() override {
    rig.AttachMemoryLink();
    rig.ctx.receiver_info.model = 1;
    rig.ctx.receiver_info.channels = 12;
  }
  // Tests that change switches, receiver information or setup options all do so before calling
  // this.
  void Open() {
    // `reference` is a fixture member so the position plot test can later check its `taken` flag.
    panel = std::make_unique<TSvInfoPanel>(rig.ctx, reference);
    panel->on_activate();
  }
  // Builds a frame with the given command and payload length and hands it straight to the panel's
  // reply handler, so nothing passes through the link; the code is given both as the frame command
  // and as the second argument.
  void Reply(uint16_t code, const std::vector<uint8_t>& payload) {
    link::LinkFrame f;
    f.cmd = code;
    f.len = static_cast<uint16_t>(payload.size());
    f.payload = payload;
    panel->OnReply(f, code);
  }
  // A 372-kind channel state: index, satellite, Doppler, elevation, sync.
  void Channel(uint8_t index, uint8_t sv = 0, int16_t doppler = 0, int16_t el = 0,
               uint8_t sync = 0) {
    // Lays out the 8-byte state: index, satellite, Doppler and elevation as little-endian 16-bit
    // values, sync, then a zero byte; Doppler -100 becomes 0x9C, 0xFF.
    Reply(kCodeChannelState,
          {index, sv, static_cast<uint8_t>(doppler), static_cast<uint8_t>(doppler >> 8),
           static_cast<uint8_t>(el), static_cast<uint8_t>(el >> 8), sync, 0});
  }
  void AllRows() {
    // Indexes 0 to 11 fill all 12 channels set in SetUp, which is what makes the plots appear.
    for (uint8_t i = 0; i < 12; ++i) Channel(i);
  }

  // Owns the context, the memory link and the host that records prints, save requests and
  // messages.
  CoreRig rig;
  PositionReference reference;
  // Null until Open runs, so Reply and Channel may only be called after it.
  std::unique_ptr<TSvInfoPanel> panel;
};

// Activation alone sends no request and creates neither rows nor the sky canvas; both only come
// from replies.
TEST_F(SvInfoPanelTest, ActivationSetsTheHelpContextAndRequestsNothing) {
  Open();
  EXPECT_EQ(panel->Caption(), "Sv Info");
  EXPECT_EQ(panel->HelpContext(), 26);
  EXPECT_TRUE(rig.TakeSentCodes().empty());
  EXPECT_EQ(panel->RowCount(), 0u);
  EXPECT_EQ(panel->SkyCanvas(), nullptr);
}

// The plots appear when the count of distinct channel rows reaches the receiver's channel count:
// 11 rows leave them absent and the twelfth creates the sky canvas and the status bar.
TEST_F(SvInfoPanelTest, PlotsComeWithTheTwelfthRowOfATwelveChannelReceiver) {
  Open();
  Reply(link::kCodeReceiverStatus, Status372());
  for (uint8_t i = 0; i < 11; ++i) {
    Channel(i);
    Channel(i);  // a second state of the same channel makes no new row
    // The status record of every second does not disturb the count of rows.
    Reply(link::kCodeReceiverStatus, Status372());
  }
  // Only 11 rows, despite 22 channel states and 12 status records.
  EXPECT_EQ(panel->RowCount(), 11u);
  EXPECT_EQ(panel->SkyCanvas(), nullptr);
  EXPECT_EQ(panel->Status(), nullptr);
  Channel(11);
  ASSERT_NE(panel->SkyCanvas(), nullptr);
  ASSERT_NE(panel->Status(), nullptr);
  // The position canvas needs kSwPlotLla and the satellite list needs kSwSvs, as the later tests
  // show; neither switch is set here.
  EXPECT_EQ(panel->PositionCanvas(), nullptr);  // not enabled
  EXPECT_EQ(panel->SvList(), nullptr);          // not the extended view
  // The sky canvas is square, sits 4 pixels right of Panel1 at the same top, and the client area
  // is grown to hold it.
  const ui::Rect sky = panel->SkyCanvas()->Geometry();
  EXPECT_EQ(sky.width, sky.height);
  EXPECT_EQ(sky.left, panel->Get<ui::Panel>("Panel1").Geometry().left +
                          panel->Get<ui::Panel>("Panel1").Geometry().width + 4);
  EXPECT_EQ(sky.top, panel->Get<ui::Panel>("Panel1").Geometry().top);
  EXPECT_GE(panel->ClientWidth(), sky.left + sky.width);
  EXPECT_GE(panel->ClientHeight(), sky.top + sky.height);
  EXPECT_TRUE(panel->SkyCanvas()->CrossCursor());
}

// With model and channels both zero the threshold falls back to five rows; the states here are the
// 4-byte short form.
TEST_F(SvInfoPanelTest, OlderReceiverWithoutReceiverInformationGetsPlotsAfterFiveRows) {
  rig.ctx.receiver_info.model = 0;
  rig.ctx.receiver_info.channels = 0;
  Open();
  // Four rows are not enough.
  for (uint8_t i = 0; i < 4; ++i) Reply(kCodeChannelState, {i, 0, 0, 0});
  EXPECT_EQ(panel->SkyCanvas(), nullptr);
  // The fifth row brings the plot.
  Reply(kCodeChannelState, {4, 0, 0, 0});
  EXPECT_NE(panel->SkyCanvas(), nullptr);
}

// The colour rules these cases pin: a used satellite in sync gives kClRowUsed; in sync but not
// used gives kClRowSync; used with a zero sync gives kClRowSearching; satellite 0 gives kClRowIdle
// even with sync set. Captions: the channel is index plus one, the satellite is two wide plus " *"
// when used, elevation is three wide and Doppler four wide.
TEST_F(SvInfoPanelTest, ChannelRowsShowTheStateInTheRightColours) {
  Open();
  Reply(link::kCodeReceiverStatus, Status372());  // used: 5 and 7
  const struct {
    std::vector<uint8_t> bytes;
    const char *ch, *sv, *el, *doppler, *status;
    ui::Colour colour;
  } cases[] = {
      // index 2, satellite 7 (used), Doppler -100, elevation 45, in sync
      {{0x02, 0x07, 0x9C, 0xFF, 0x2D, 0x00, 0x01, 0x00},
       "Ch3",
       " 7 *",
       " 45",
       "-100",
       "sync",
       kClRowUsed},
      // index 0, satellite 12 (not used), Doppler 2500, elevation 5, in sync (any non-zero)
      {{0x00, 0x0C, 0xC4, 0x09, 0x05, 0x00, 0x00, 0x01},
       "Ch1",
       "12 ",
       "  5",
       "2500",
       "sync",
       kClRowSync},
      // index 11, satellite 5 (used) but searching
      {{0x0B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       "Ch12",
       " 5 *",
       "  0",
       "   0",
       "searching",
       kClRowSearching},
      // index 3, no satellite
      {{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00},
       "Ch4",
       " 0 ",
       "  0",
       "   0",
       "idle",
       kClRowIdle},
  };
  // All cases share one panel, so the status record sent first decides for all four which
  // satellites count as used.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ch);
    Reply(kCodeChannelState, c.bytes);
    // Rows are looked up by the index in the state's first byte, not by their order of arrival.
    const TSVSTATF* row = panel->Row(c.bytes[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Channel.Caption(), c.ch);
    EXPECT_EQ(row->SvNum.Caption(), c.sv);
    EXPECT_EQ(row->Elevation.Caption(), c.el);
    EXPECT_EQ(row->Doppler.Caption(), c.doppler);
    EXPECT_EQ(row->Status.Caption(), c.status);
    for (const ui::Label* l :
         {&row->Channel, &row->SvNum, &row->Elevation, &row->Doppler, &row->Status})
      EXPECT_EQ(l->FontColour(), c.colour);
  }
  // Rows sit below the column heads, one row height apart.
  EXPECT_EQ(panel->Row(3)->Frame.Geometry().top - panel->Row(2)->Frame.Geometry().top, 20);
  // The elevation column head carries the degree sign.
  EXPECT_EQ(panel->Get<ui::Label>("Label3").Caption(), "Elev./\u00B0");
}

// Index 13 lies beyond the 12 states: it gets a row whose captions stay empty. Index 16 adds no
// row, and a first byte of 0xFF is read as index -1 and dropped.
TEST_F(SvInfoPanelTest, RowsBeyondTheStatesAreMadeButNotFilledAndNegativeIndexesIgnored) {
  Open();
  Reply(link::kCodeReceiverStatus, Status372());
  Channel(13, 9, 0, 10, 1);
  ASSERT_NE(panel->Row(13), nullptr);
  EXPECT_EQ(panel->Row(13)->Channel.Caption(), "");
  Channel(16, 9);
  EXPECT_EQ(panel->RowCount(), 1u);
  // A first byte of 0xFF is taken as the signed index -1.
  Reply(kCodeChannelState, {0xFF, 0x09, 0, 0, 0, 0, 1, 0});  // index -1
  EXPECT_EQ(panel->RowCount(), 1u);
}

// A short state carries only satellite and sync; elevation and Doppler come later, from the
// 350-byte status entries and from the satellite table.
TEST_F(SvInfoPanelTest, FiveChannelReceiverTakesElevationAndDopplerFromItsStatusAndTable) {
  Open();
  // Before any status record: index, satellite and sync flag of the short state.
  Reply(kCodeChannelState, {0x01, 0x09, 0x01, 0x00});
  EXPECT_EQ(panel->State(1).satellite, 9);
  EXPECT_EQ(panel->State(1).sync, 1);
  // Index 6 lies beyond the five state slots, so State(6) stays zero.
  Reply(kCodeChannelState, {0x06, 0x09, 0x01, 0x00});  // beyond the five: a row, no state
  EXPECT_EQ(panel->State(6).satellite, 0);

  // 350 bytes: entry i at 32 + 18 i with elevation at 0 and Doppler at 4; channel 1 was the
  // last one reported by 0x020A, so its entry is passed over.
  Reply(kCodeChannelIndex, {0x01, 0x00});
  std::vector<uint8_t> s350(350, 0);
  for (uint8_t i = 0; i < 5; ++i) {
    // Entry i gets elevation 10 + i; entry 4 lies at 32 + 72 = 104 and gives 14.
    s350[32 + 18 * i] = static_cast<uint8_t>(10 + i);
    s350[32 + 18 * i + 4] = static_cast<uint8_t>(0x18);  // -1000 = 0xFC18
    s350[32 + 18 * i + 5] = 0xFC;
  }
  // The 350-byte length switches the kind to k350.
  Reply(link::kCodeReceiverStatus, s350);
  EXPECT_EQ(panel->Kind(), StatusKind::k350);
  EXPECT_EQ(panel->State(0).elevation, 10);
  EXPECT_EQ(panel->State(0).doppler, -1000);
  EXPECT_EQ(panel->State(1).elevation, 0);
  EXPECT_EQ(panel->State(4).elevation, 14);
  // A 350-byte record gives no list of used satellites.
  EXPECT_EQ(panel->Used(), kNoUsedSatellites);

  // Satellite 9 in the table: elevation 33, azimuth 200, Doppler 1234.
  Reply(kCodeSatelliteRecord,
        {0x09, 0x00, 0x02, 0x01, 0x21, 0x00, 0xC8, 0x00, 0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0, 0});
  // After satellite 9 is in the table, a new channel-index reply for channel 1 fills its elevation
  // and Doppler from the table, and the row caption follows.
  Reply(kCodeChannelIndex, {0x01, 0x00});
  EXPECT_EQ(panel->State(1).elevation, 33);
  EXPECT_EQ(panel->State(1).doppler, 1234);
  EXPECT_EQ(panel->Row(1)->Doppler.Caption(), "1234");
}

// The record length picks the kind: 942 gives k942 and 372 gives k372, while an unknown length of
// 100 leaves the kind as it was.
TEST_F(SvInfoPanelTest, StatusRecordLengthsSetTheKindAndTheUsedSatellites) {
  Open();
  Reply(link::kCodeReceiverStatus, std::vector<uint8_t>(942, 0));
  EXPECT_EQ(panel->Kind(), StatusKind::k942);
  Reply(link::kCodeReceiverStatus, Status372({3, 0, 4, 0, 0x1F, 0, 0xFF, 0xFF}));
  EXPECT_EQ(panel->Kind(), StatusKind::k372);
  // 0x001F is read as 31 and 0xFFFF as kNoSatellite.
  EXPECT_EQ(panel->Used(), (UsedSatellites{3, 4, 31, kNoSatellite}));
  Reply(link::kCodeReceiverStatus, std::vector<uint8_t>(100, 0));  // unknown length
  EXPECT_EQ(panel->Kind(), StatusKind::k372);
}

// Satellite number 32 (0x20) is not stored, yet it redraws the sky plot, which wipes the pixel the
// test drew itself.
TEST_F(SvInfoPanelTest, SatelliteRecordsAreStoredAndDrawnNumber32IsIgnoredButRedrawn) {
  Open();
  AllRows();
  ui::Canvas& sky = *panel->SkyCanvas();
  // Satellite 5, flags 0x0102, elevation 90, azimuth 0: the middle of the plot.
  Reply(kCodeSatelliteRecord,
        {0x05, 0x00, 0x02, 0x01, 0x5A, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(panel->Satellites()[5].elevation, 90);
  const PlotGeometry g = panel->Sky()->Geometry();
  // Satellite marks are the circles of radius kSatelliteMark; each is reduced to its centre.
  auto marks = [&] {
    std::vector<std::pair<int, int>> out;
    for (const auto& c : OpsOf<ui::Canvas::CircleOp>(sky))
      if (c.r == kSatelliteMark) out.push_back({c.cx, c.cy});
    return out;
  };
  // Elevation 90 maps to the plot centre whatever the azimuth.
  EXPECT_EQ(marks(), (std::vector<std::pair<int, int>>{{g.cx, g.cy}}));

  const SatelliteTable before = panel->Satellites();
  sky.Pixel(0, 0, ui::kClRed);  // a mark of our own, gone when the plot is drawn afresh
  Reply(kCodeSatelliteRecord,
        {0x20, 0x00, 0x02, 0x01, 0x00, 0x00, 0x5A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(panel->Satellites(), before);
  // A redraw clears the canvas operations recorded so far.
  EXPECT_TRUE(OpsOf<ui::Canvas::PixelOp>(sky).empty());
  EXPECT_EQ(marks(), (std::vector<std::pair<int, int>>{{g.cx, g.cy}}));
}

// The centre offset by 10 pixels gives the out-of-range text; the top of the horizon circle reads
// elevation 0 and azimuth 0; a point just outside the circle empties the bar.
TEST_F(SvInfoPanelTest, MouseOverTheSkyPlotWritesTheStatusBar) {
  Open();
  AllRows();
  const PlotGeometry g = panel->Sky()->Geometry();
  panel->SkyCanvas()->on_mouse_move(g.cx + 10, g.cy);
  EXPECT_EQ(panel->Status()->Text(), " out of range ");
  panel->SkyCanvas()->on_mouse_move(g.cx, g.cy - g.r);
  EXPECT_EQ(panel->Status()->Text(), " El.:    0.0\u00B0 Az.:    0.0\u00B0");
  panel->SkyCanvas()->on_mouse_move(g.cx + g.r + 2, g.cy - 1);
  EXPECT_EQ(panel->Status()->Text(), "");
}

// Each menu entry shows its bit of setup.sv_view_options as a check mark and flips that bit on
// click; the entry named Persitent1 carries the ShowSet bit.
TEST_F(SvInfoPanelTest, PopupEntriesToggleTheirOptionBitsInTheSetupRecord) {
  rig.ctx.switches |= core::kSwPlotLla;
  rig.ctx.setup.sv_view_options = kOptJoinSvs | kOptCenter;
  Open();
  AllRows();
  ui::MenuItem* sky = panel->SkyCanvas()->PopupMenu();
  ui::MenuItem* pos = panel->PositionCanvas()->PopupMenu();
  ASSERT_NE(sky, nullptr);
  ASSERT_NE(pos, nullptr);
  // The check marks show the stored bits.
  EXPECT_FALSE(sky->Find("Persitent1")->Checked());
  EXPECT_TRUE(sky->Find("JoinSvs1")->Checked());
  EXPECT_TRUE(pos->Find("Center1")->Checked());
  EXPECT_EQ(sky->Find("Persitent1")->Caption(), "ShowSet");
  EXPECT_EQ(pos->Find("DecResolution1")->Caption(), "dec. Resoltion");

  sky->Find("Persitent1")->Click();
  // The click adds kOptShowSet to the two bits stored before Open.
  EXPECT_EQ(rig.ctx.setup.sv_view_options, kOptShowSet | kOptJoinSvs | kOptCenter);
  sky->Find("JoinSvs1")->Click();
  pos->Find("RawData1")->Click();
  pos->Find("Center1")->Click();
  // JoinSvs and Center are cleared and RawData is set, each by its own click.
  EXPECT_EQ(rig.ctx.setup.sv_view_options, kOptShowSet | kOptRawData);
  EXPECT_TRUE(pos->Find("RawData1")->Checked());

  rig.ctx.setup.sv_view_setting = 100;
  pos->Find("IncResolution1")->Click();
  // An increase in resolution takes the setting from 100 down to 75.
  EXPECT_EQ(rig.ctx.setup.sv_view_setting, 75u);
  pos->Find("DecResolution1")->Click();
  pos->Find("DecResolution1")->Click();
  // Two decreases from 75 end at 200.
  EXPECT_EQ(rig.ctx.setup.sv_view_setting, 200u);
  // The scale at the lower right follows at once.
  EXPECT_EQ(OpsOf<ui::Canvas::TextOp>(*panel->PositionCanvas()).back().text, "\u00B1200m");
}

// With kSwPlotLla set, the position canvas sits 1 pixel below the sky canvas, with the same left
// edge and size.
TEST_F(SvInfoPanelTest, BothPlotsStackedWithThePositionPlotEnabled) {
  rig.ctx.switches |= core::kSwPlotLla;
  Open();
  AllRows();
  const ui::Rect sky = panel->SkyCanvas()->Geometry();
  const ui::Rect pos = panel->PositionCanvas()->Geometry();
  EXPECT_EQ(pos.left, sky.left);
  EXPECT_EQ(pos.top, sky.top + sky.height + 1);
  EXPECT_EQ(pos.width, sky.width);
  EXPECT_EQ(pos.height, sky.height);
  EXPECT_GE(panel->ClientHeight(), pos.top + pos.height);
  // The plot radius is the smaller half-side minus 2; a 200 by 200 canvas would give 98.
  EXPECT_EQ(panel->Position()->Geometry().r, std::min(pos.width / 2, pos.height / 2) - 2);
}

// Printing hands the host the panel's class name. Saving asks the host for a file name with a png
// default and a name per plot; a nullopt answer is a silent cancel that leaves no message.
TEST_F(SvInfoPanelTest, PrintAndSaveGoThroughTheHost) {
  rig.ctx.switches |= core::kSwPlotLla;
  Open();
  AllRows();
  panel->SkyCanvas()->PopupMenu()->Find("Print1")->Click();
  EXPECT_EQ(rig.host.printed, (std::vector<std::string>{"TSvInfoPanel"}));
  rig.host.save_answers.push_back(std::string("sky.png"));
  panel->SkyCanvas()->PopupMenu()->Find("Save1")->Click();
  rig.host.save_answers.push_back(std::nullopt);  // cancelled: nothing happens
  panel->PositionCanvas()->PopupMenu()->Find("Save2")->Click();
  // Both requests count, even though the second was cancelled.
  ASSERT_EQ(rig.host.save_requests.size(), 2u);
  EXPECT_EQ(rig.host.save_requests[0].default_ext, "png");
  EXPECT_EQ(rig.host.save_requests[0].file_name, "skyplot.png");
  EXPECT_EQ(rig.host.save_requests[1].file_name, "posplot.png");
  EXPECT_TRUE(rig.host.messages.empty());
}

// With kSwSvs the panel keeps a list with one item per stored satellite record.
TEST_F(SvInfoPanelTest, ExtendedViewListsTheSatelliteTable) {
  rig.ctx.switches |= core::kSwSvs;
  Open();
  AllRows();
  ASSERT_NE(panel->SvList(), nullptr);
  Reply(kCodeSatelliteRecord,
        {0x0C, 0x00, 0x0F, 0x01, 0x1E, 0x00, 0x0E, 0x01, 0x30, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0});
  const auto& items = panel->SvList()->Items();
  ASSERT_EQ(items.size(), 1u);
  // Columns: number, flags as four hex digits, elevation three wide, azimuth and Doppler; 0x0E,
  // 0x01 give 270 and 0x30, 0xF8 give -2000.
  EXPECT_EQ(items[0].columns, (std::vector<std::string>{"12", "0x010F", " 30", "270", "-2000"}));
}

// Four 372-byte records with the filtered z growing by 1.0 each time; the first sets the
// reference, and the test expects two dots on layer 1.
TEST_F(SvInfoPanelTest, PositionPlotFollowsTheStatusRecords) {
  rig.ctx.switches |= core::kSwPlotLla;
  Open();
  AllRows();
  ReceiverStatus372 r;
  r.quality = 1.0;
  r.filtered = {4000000.0, 1000000.0, 4800000.0};
  std::vector<uint8_t> b(ReceiverStatus372::kSize);
  for (int i = 0; i < 4; ++i) {
    // The same kSize buffer is overwritten on each pass.
    r.Encode(b);
    Reply(link::kCodeReceiverStatus, b);
    r.filtered[2] += 1.0;
  }
  EXPECT_TRUE(reference.taken);
  // Two samples after the reference's successor: two dots on the accumulating layer.
  EXPECT_EQ(OpsOf<ui::Canvas::PixelOp>(*panel->PositionCanvas(), 1).size(), 2u);
}

}  // namespace
}  // namespace quartell::setup
