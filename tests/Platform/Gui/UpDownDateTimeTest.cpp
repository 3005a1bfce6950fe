// The up-down control and the date and time picker: their messages, keys and clicks against tables of what the
// parent hears, and what each draws as golden text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Gui/UpDownDateTime.h"
#include "tests/Platform/Gui/ControlHarness.h"

namespace {

using tomelo::test::ControlHarness;
using tomelo::test::pumpMessages;

// Runs both controls under a parent that turns each message it hears into a short line, so whole
// conversations can be compared as lists of strings. Clicks, keys and messages go in; the handler
// installed in SetUp fills heard, and take() hands the lines over and empties it between checks.
// Positions and moments are read back by message as well, and what is drawn is compared as text.
// The fixture changes two settings of the process, the text measuring mode and LC_TIME, and puts
// them back in TearDown. Moments are compared as printed text to the second.
std::string stamp(const SYSTEMTIME& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return text;
}

// The weekday stays 0 and nothing is checked, so the result can be an impossible date such as
// month 13; the picker's test depends on that.
SYSTEMTIME at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME t{};
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(day);
  t.wHour = WORD(hour);
  t.wMinute = WORD(minute);
  t.wSecond = WORD(second);
  return t;
}

// What the parent hears, one line a message: "delta 3 +1", "scroll 4", "end 4", "change 2026-12-18 23:00:00".
class UpDownDateTime : public ControlHarness {
 protected:
  std::vector<std::string> heard;
  // While true, the parent answers UDN_DELTAPOS with 1, which forbids the step.
  bool refuse = false;

  void SetUp() override {
    ControlHarness::SetUp();
    // The golden strings below contain pixel positions of text, so text must measure the same on
    // every run.
    tomelo::gdi::setDeterministicText(true);
    // An unset variable and an empty one are both kept as "", and TearDown unsets it in either
    // case.
    previousTime_ = std::getenv("LC_TIME") ? std::getenv("LC_TIME") : "";
    setenv("LC_TIME", "en_US.UTF-8", 1);
    log.onMessage([this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      // The log sees the controls' own messages too; only those that reach the parent count as
      // heard.
      if (hwnd != parent) return std::nullopt;
      if (message == WM_VSCROLL || message == WM_HSCROLL) {
        // The low word tells a step from the end of scrolling. The high word is the position in 16
        // bits; the cast to short makes 0xFFFF read as -1.
        heard.push_back(std::string(LOWORD(wParam) == SB_ENDSCROLL ? "end " : "scroll ") +
                        std::to_string(static_cast<short>(HIWORD(wParam))));
        return 0;
      }
      if (message != WM_NOTIFY) return std::nullopt;
      const auto* h = reinterpret_cast<const NMHDR*>(lParam);
      if (h->code == UDN_DELTAPOS) {
        const auto* n = reinterpret_cast<const NMUPDOWN*>(lParam);
        // iPos is the position before the step. A plus sign is added for a positive step only,
        // since to_string writes the minus itself: "delta 5 -1".
        heard.push_back("delta " + std::to_string(n->iPos) + (n->iDelta > 0 ? " +" : " ") + std::to_string(n->iDelta));
        return refuse ? 1 : 0;
      }
      if (h->code == DTN_DATETIMECHANGE)
        heard.push_back("change " + stamp(reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st));
      return 0;
    });
  }
  void TearDown() override {
    if (previousTime_.empty()) unsetenv("LC_TIME");
    else setenv("LC_TIME", previousTime_.c_str(), 1);
    tomelo::gdi::setDeterministicText(false);
    ControlHarness::TearDown();
  }

  static std::string text(HWND hwnd) {
    char buffer[64] = "";
    GetWindowText(hwnd, buffer, sizeof buffer);
    return buffer;
  }
  // An edit and its up-down, made as a dialog template makes them: the up-down right after its buddy.
  HWND makeSpin(DWORD style, HWND* buddy) {
    *buddy = makeControl("Edit", WS_BORDER, RECT{10, 10, 70, 30}, 200);
    return makeControl(UPDOWN_CLASS, style, RECT{70, 10, 84, 30}, 201);
  }
  // Hands over the lines and leaves the list empty, so calling it for its effect alone discards
  // what preparation caused.
  std::vector<std::string> take() { return std::exchange(heard, {}); }

 private:
  std::string previousTime_;
};

TEST_F(UpDownDateTime, TheUpDownKeepsItsPositionInItsRangeAndShowsItInTheBuddy) {
  HWND buddy = nullptr;
  HWND spin = makeSpin(UDS_SETBUDDYINT | UDS_ARROWKEYS, &buddy);
  // The low word is the upper end and the high word the lower one.
  EXPECT_EQ(SendMessage(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100)) << "the default range runs from 100 up to 0";
  // The answer is the buddy it had before, and there was none.
  EXPECT_EQ(SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0), 0);
  // Again the upper end comes first: the range is 1 to 10.
  SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(10, 1));
  struct Case {
    int set;        // UDM_SETPOS
    const char* shown;
    const char* typed;  // then typed into the buddy, or null
    // The low word is the position, the high word 1 when the buddy's text is no number in the
    // range. Setting 0 gives 1 and setting 11 gives 10. Typing "11" over 3 leaves 3 with the flag,
    // while the blanks in " 9 " do no harm.
    LRESULT got;        // UDM_GETPOS
  } cases[] = {
      {5, "5", nullptr, MAKELONG(5, 0)},   {0, "1", nullptr, MAKELONG(1, 0)},  {11, "10", nullptr, MAKELONG(10, 0)},
      {3, "3", "7", MAKELONG(7, 0)},       {3, "3", "11", MAKELONG(3, 1)},     {3, "3", "x", MAKELONG(3, 1)},
      {3, "3", "", MAKELONG(3, 1)},        {3, "3", " 9 ", MAKELONG(9, 0)},
  };
  for (const Case& c : cases) {
    SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(c.set, 0));
    EXPECT_EQ(text(buddy), c.shown) << c.set;
    // Typed behind the control's back: the text is looked at when the position is asked for.
    if (c.typed) SetWindowText(buddy, c.typed);
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS, 0, 0), c.got) << c.set << " " << (c.typed ? c.typed : "");
  }
  // The 32-bit message takes lower and upper as separate parameters, in the opposite order to the
  // packed one.
  SendMessage(spin, UDM_SETRANGE32, 0, 5000);
  SendMessage(spin, UDM_SETPOS32, 0, 1234);
  EXPECT_EQ(text(buddy), "1,234") << "in groups of three unless UDS_NOTHOUSANDS";
}

// The arrow keys typed in the buddy and the arrows clicked step the position; the parent is asked first, may refuse,
// and hears every step. A reversed range turns the arrows round; UDS_WRAP goes round at the ends.
TEST_F(UpDownDateTime, KeysAndClicksStepThePositionAsTheParentAllows) {
  // At the end of the range the question and the scroll still come: from 10, Up is heard as "delta
  // 10 +1", then "scroll 10". With UDS_WRAP the same key gives "scroll 1". With lower 10 and upper
  // 1, Up moves toward the upper end, so 5 becomes 4. A refused step is asked but brings no
  // scroll.
  struct Case {
    DWORD style;
    int lower, upper, pos;
    std::vector<UINT> keys;
    bool refused;
    std::vector<std::string> heard;
    const char* shown;
  } cases[] = {
      {0, 1, 10, 9, {VK_UP, VK_UP, VK_DOWN}, false,
       {"delta 9 +1", "scroll 10", "delta 10 +1", "scroll 10", "delta 10 -1", "scroll 9"}, "9"},
      {UDS_WRAP, 1, 10, 10, {VK_UP, VK_DOWN}, false, {"delta 10 +1", "scroll 1", "delta 1 -1", "scroll 10"}, "10"},
      {0, 10, 1, 5, {VK_UP}, false, {"delta 5 -1", "scroll 4"}, "4"},
      {0, 1, 10, 5, {VK_UP}, true, {"delta 5 +1"}, "5"},
  };
  for (const Case& c : cases) {
    HWND buddy = nullptr;
    HWND spin = makeSpin(UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_AUTOBUDDY | c.style, &buddy);
    ASSERT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), buddy) << "the window before it";
    SendMessage(spin, UDM_SETRANGE32, static_cast<WPARAM>(c.lower), c.upper);
    SendMessage(spin, UDM_SETPOS32, 0, c.pos);
    refuse = c.refused;
    // Drops whatever making the pair and setting its position caused the parent to hear.
    take();
    // The keys go to the edit, not to the up-down, which has to pick them out through
    // UDS_ARROWKEYS.
    for (UINT key : c.keys) keyTo(buddy, key);
    EXPECT_EQ(take(), c.heard) << c.lower << ".." << c.upper << " from " << c.pos;
    EXPECT_EQ(text(buddy), c.shown);
    // The flag belongs to the fixture; left true, it would refuse the clicks further down.
    refuse = false;
    // The next pair uses the same ids and the same place, so this one has to go first.
    DestroyWindow(spin);
    DestroyWindow(buddy);
  }
  HWND buddy = nullptr;
  HWND spin = makeSpin(UDS_SETBUDDYINT, &buddy);
  SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  SendMessage(spin, UDM_SETRANGE32, 1, 10);
  SendMessage(spin, UDM_SETPOS32, 0, 5);
  take();
  // The up-down is 20 high: y 4 lies on the upper arrow, y 16 on the lower. Unlike a key, a click
  // also ends with an "end" line when the button comes up.
  clickClient(spin, POINT{7, 4});
  clickClient(spin, POINT{7, 16});
  clickClient(spin, POINT{7, 16});
  EXPECT_EQ(take(), (std::vector<std::string>{"delta 5 +1", "scroll 6", "end 6", "delta 6 -1", "scroll 5", "end 5",
                                              "delta 5 -1", "scroll 4", "end 4"}));
  EXPECT_EQ(text(buddy), "4");
  keyTo(buddy, VK_UP);
  EXPECT_TRUE(take().empty()) << "without UDS_ARROWKEYS the buddy keeps its keys";
}

// A held arrow repeats after half a second, then every tenth; the arrow drawn pushed while the pointer is on it.
TEST_F(UpDownDateTime, AHeldArrowRepeatsAndTheArrowsDrawAsGoldenText) {
  HWND buddy = nullptr;
  HWND spin = makeSpin(UDS_SETBUDDYINT | UDS_ALIGNRIGHT, &buddy);
  SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  RECT b, s;
  GetWindowRect(buddy, &b);
  GetWindowRect(spin, &s);
  // The edit was 60 wide and the up-down is 14, which leaves 46.
  EXPECT_EQ(b.right - b.left, 46) << "the buddy gives up the up-down's width";
  EXPECT_EQ(s.left, b.right);
  EXPECT_EQ(s.bottom - s.top, b.bottom - b.top);
  SendMessage(spin, UDM_SETRANGE32, 0, 100);
  // Injected mouse input takes screen coordinates, while the description below uses the control's
  // own.
  const POINT up = toScreen(spin, POINT{7, 4});
  tomelo::gui::injectMouseMove(up);
  tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, true, up);
  pumpMessages();
  EXPECT_EQ(tomelo::gui::DescribeUpDown(spin), "up 0,0-14,10 pushed\ndown 0,10-14,20\n");
  // The press has already made it 1. After 400 ms nothing is due; the next 200 pass the half
  // second and give 2, and each 100 adds one more, up to 4.
  for (int ms : {400, 200, 100, 100}) {
    tomelo::gui::advanceClock(ms);
    pumpMessages();
  }
  tomelo::gui::injectMouseButton(tomelo::gui::MouseButton::Left, false, up);
  pumpMessages();
  EXPECT_EQ(text(buddy), "4") << "the press, then three repeats";
  // Disabling greys both arrows, whatever their range would still allow.
  EnableWindow(spin, FALSE);
  EXPECT_EQ(tomelo::gui::DescribeUpDown(spin), "up 0,0-14,10 inactive\ndown 0,10-14,20 inactive\n");
}

// A refused moment must leave the earlier one untouched, so each case also reads the picker back.
TEST_F(UpDownDateTime, ThePickerTakesOnlyRealMomentsAndWritesItsFieldsInTheUsersPicture) {
  HWND picker = makeControl(DATETIMEPICK_CLASS, WS_BORDER | DTS_LONGDATEFORMAT, RECT{10, 10, 260, 30});
  struct Case {
    SYSTEMTIME given;
    // 2028 is a leap year and 2027 is not, so only the first has a 29 February. Hour 24 and minute
    // 60 are each one past the end, and the year 1600 lies before the first one taken.
    bool taken;
  } cases[] = {
      {at(2026, 12, 18, 9, 5), true}, {at(2028, 2, 29), true},  {at(2027, 2, 29), false}, {at(2026, 13, 1), false},
      {at(2026, 4, 31), false},       {at(1600, 1, 1), false},  {at(2026, 1, 1, 24), false},
      {at(2026, 1, 1, 23, 60), false},
  };
  const SYSTEMTIME kept = at(2026, 12, 18, 9, 5);
  // Follows the last accepted moment: after the leap day it stays 2028-02-29 through all the
  // refusals.
  SYSTEMTIME last = kept;
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&c.given)), c.taken ? 1 : 0)
        << stamp(c.given);
    if (c.taken) last = c.given;
    SYSTEMTIME read{};
    EXPECT_EQ(SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&read)), GDT_VALID);
    EXPECT_EQ(stamp(read), stamp(last)) << stamp(c.given) << ": a moment that is none leaves the one before";
  }
  // Having no moment is possible only with DTS_SHOWNONE, which this picker lacks.
  EXPECT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&kept)), 0);
  // The loop left the picker at 2028-02-29, so the date of the golden text is set again.
  SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&kept));
  // Each part starts where the one before ends. Friday is worked out from the date, for the moment
  // passed in has weekday 0. The first field is the chosen one before any key.
  EXPECT_EQ(tomelo::gui::DescribeDateTimePick(picker),
            "dddd 'Friday' 2-37 chosen\n"
            "', ' 37-43\n"
            "MMMM 'December' 43-101\n"
            "' ' 101-104\n"
            "d '18' 104-118\n"
            "', ' 118-124\n"
            "yyyy '2026' 124-152\n");
}

// Left and Right choose a field, Up and Down step it round inside the field, digits type it; each change is heard.
TEST_F(UpDownDateTime, ThePickersFieldsFollowTheKeysAndItsUpDown) {
  HWND picker = makeControl(DATETIMEPICK_CLASS, WS_BORDER | DTS_TIMEFORMAT, RECT{10, 10, 110, 30});
  ASSERT_EQ(SendMessage(picker, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>("HH : mm")), TRUE);
  const SYSTEMTIME start = at(2026, 12, 31, 23, 58, 30);
  SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
  // The steps share one picker, so the time and the chosen field carry over from each to the next.
  // The last three stay on the minutes: 5 stands at once as 05, then 9 makes it 59, then 7 starts
  // again as 07.
  struct Step {
    std::vector<UINT> keys;
    const char* chars;
    const char* now;
  } steps[] = {
      {{VK_UP}, "", "2026-12-31 00:58:30"},         // the hours go round, the day stays
      {{VK_DOWN, VK_DOWN}, "", "2026-12-31 22:58:30"},
      {{VK_RIGHT, VK_UP, VK_UP}, "", "2026-12-31 22:00:30"},
      {{VK_RIGHT, VK_LEFT, VK_LEFT}, "07", "2026-12-31 07:00:30"},  // Right stops at the last field
      {{VK_RIGHT}, "5", "2026-12-31 07:05:30"},
      {{}, "9", "2026-12-31 07:59:30"},             // 59: two digits make the minutes
      {{}, "7", "2026-12-31 07:07:30"},             // a third digit starts them again
  };
  for (const Step& step : steps) {
    take();
    for (UINT key : step.keys) keyTo(picker, key);
    // Digits arrive as characters, after the step's keys have chosen the field they belong to.
    for (const char* c = step.chars; *c; ++c) SendMessage(picker, WM_CHAR, static_cast<WPARAM>(*c), 0);
    SYSTEMTIME now{};
    SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&now));
    EXPECT_EQ(stamp(now), step.now);
    const std::vector<std::string> changes = take();
    // Guards the back() below. Only the last line is compared, since a step of several keys may
    // report values in between.
    ASSERT_FALSE(changes.empty()) << step.now;
    EXPECT_EQ(changes.back(), std::string("change ") + step.now);
  }
  // The border takes one pixel on each side of the 100 by 20 picker, leaving 98 by 18; the
  // up-down, 16 wide, fills the right end from 82.
  EXPECT_EQ(tomelo::gui::DescribeDateTimePick(picker),
            "HH '07' 2-16\n"
            "' : ' 16-26\n"
            "mm '07' 26-40 chosen\n"
            "up-down 82,0 16x18\n"
            "up 0,0-16,9\n"
            "down 0,9-16,18\n");
  // The up-down steps the chosen field (the minutes) and keeps no position of its own.
  HWND updown = GetWindow(picker, GW_CHILD);
  ASSERT_NE(updown, nullptr);
  take();
  // The up-down is 18 high, so y 4 is on its upper arrow and the minutes go from 07 to 08.
  clickClient(updown, POINT{4, 4});
  SYSTEMTIME now{};
  SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&now));
  EXPECT_EQ(stamp(now), "2026-12-31 07:08:30");
  // The parent hears the change alone: the inner up-down's own questions and scrolls stay inside
  // the picker.
  EXPECT_EQ(take(), (std::vector<std::string>{"change 2026-12-31 07:08:30"}));
}

// The date fields: the day goes round in its month, the month clamps the day, the year stops at its ends; the long
// date follows LC_TIME's territory.
TEST_F(UpDownDateTime, TheDateFieldsKeepTheDateRealAndFollowTheTerritory) {
  HWND picker = makeControl(DATETIMEPICK_CLASS, WS_BORDER, RECT{10, 10, 210, 30});
  // The hyphens stand in quotes as literal text, so Left and Right move between the three fields
  // and pass over them.
  ASSERT_TRUE(SendMessage(picker, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>("yyyy'-'MM'-'dd")));
  const SYSTEMTIME start = at(2024, 1, 31);
  SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
  // The year is chosen at first. January 31 becomes February 29 in the leap year 2024, then the
  // 28th in 2025. A day step up from 28 goes round to 1, and one down goes back to 28, with the
  // month unchanged.
  struct Step {
    std::vector<UINT> keys;
    const char* now;
  } steps[] = {
      {{VK_RIGHT, VK_UP}, "2024-02-29 00:00:00"},  // the month clamps the day
      {{VK_LEFT, VK_UP}, "2025-02-28 00:00:00"},   // and so does the year
      {{VK_RIGHT, VK_RIGHT, VK_UP}, "2025-02-01 00:00:00"},
      {{VK_DOWN}, "2025-02-28 00:00:00"},
  };
  for (const Step& step : steps) {
    for (UINT key : step.keys) keyTo(picker, key);
    SYSTEMTIME now{};
    SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&now));
    EXPECT_EQ(stamp(now), step.now);
  }
  struct Territory {
    const char* lcTime;
    const char* picture;
  } territories[] = {{"en_US.UTF-8", "dddd, MMMM d, yyyy"}, {"en_GB.UTF-8", "dddd d MMMM yyyy"}, {"de_DE.UTF-8", "dddd d MMMM yyyy"}};
  for (const Territory& t : territories) {
    // Set before the locale is asked and before the picker is made, so both work from the new
    // territory. TearDown restores the variable.
    setenv("LC_TIME", t.lcTime, 1);
    char picture[64] = "";
    EXPECT_GT(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SLONGDATE, picture, sizeof picture), 0);
    EXPECT_STREQ(picture, t.picture);
    HWND longDate = makeControl(DATETIMEPICK_CLASS, DTS_LONGDATEFORMAT, RECT{10, 40, 260, 60}, 300);
    SendMessage(longDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
    std::string fields;
    for (const std::string& line : {tomelo::gui::DescribeDateTimePick(longDate)}) fields = line;
    // The fifth character follows "dddd": a comma for the American picture, where the drawn
    // separator is ', ', and a blank for the other two.
    EXPECT_NE(fields.find(t.picture[4] == ',' ? "', '" : "' '"), std::string::npos) << t.lcTime << "\n" << fields;
    // The next territory makes its picker with the same id in the same place.
    DestroyWindow(longDate);
  }
}

}  // namespace
