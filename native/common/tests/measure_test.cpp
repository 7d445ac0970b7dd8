// The order of the measurement hooks around a measured call and a measured pair.
#include <veyra/measure.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each hook appends its capital letter and each measured body its own character, so the string is
// the exact sequence of calls. It is shared by the tests and emptied in SetUp.
std::string order;
// Starts as a non-null dummy that is not dereferenced: a later nullptr then proves that the hook
// ran and received the null argument.
char* seen_delay = reinterpret_cast<char*>(1);
char* seen_status = reinterpret_cast<char*>(1);

void allocation() { order += "A"; }
void time_of_day() { order += "T"; }
void delay(char* p) {
  order += "D";
  seen_delay = p;
}
void status(char* p) {
  order += "S";
  seen_status = p;
}

constexpr veyra::measure::Hooks recording{allocation, time_of_day, delay, status};

class Measure : public ::testing::Test {
 protected:
  void SetUp() override { order.clear(); }
};

TEST_F(Measure, SingleCallIsWrappedInAllFourHooks) {
  char* delay_text = nullptr;
  char* status_text = nullptr;
  const int rc = veyra::measure::measured_call(recording, delay_text, status_text, [] {
    order += "c";
    return -22;
  });
  EXPECT_EQ(rc, -22);
  EXPECT_EQ(order, "ATcDS");
  EXPECT_EQ(seen_delay, nullptr);
  EXPECT_EQ(seen_status, nullptr);
  // A callable without a result must work too. The string is not cleared in between, so the second
  // sequence follows the first.
  veyra::measure::measured_call(recording, nullptr, nullptr, [] { order += "v"; });
  EXPECT_EQ(order, "ATcDSATvDS");
}

TEST_F(Measure, PairSplitsTheHooksBetweenItsTwoCalls) {
  const int first = veyra::measure::measured_first(recording, nullptr, [] {
    order += "1";
    return 0;
  });
  // Marks the gap, showing which hooks belong to the first call and which to the second.
  order += "-";
  veyra::measure::measured_second(recording, nullptr, nullptr, [] { order += "2"; });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(order, "AT1D-T2DS");
}

TEST(MeasureHooks, ModuleHookSetsAreCallable) {
  EXPECT_EQ(veyra::measure::measured_call(veyra::measure::context_manager, nullptr, nullptr, [] { return 3; }), 3);
  EXPECT_EQ(veyra::measure::measured_call(veyra::measure::appcore_agent, nullptr, nullptr, [] { return 4; }), 4);
}

}  // namespace
