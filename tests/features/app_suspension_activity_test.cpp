// What wakes a held app: network traffic measured connection by connection between two samples,
// sound, and the questions App Suspension asks of its own maps.

#include "features/app_suspension_activity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_activity.h"
#include "support/fake_connection_tables.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using platform::TcpRow4;
using platform::TcpRow6;
using platform::UdpRow4;
using platform::UdpRow6;
using ::testing::ElementsAre;
using testing::FakeConnectionTables;
using ::testing::IsEmpty;
using ::testing::Pair;

// Results are keyed by this exact spelling, so tests look up kPlayer directly even where an input
// path has forward slashes or blanks around it.
constexpr const char* kPlayer = "C:\\Apps\\player.exe";
constexpr const char* kChat = "C:\\Apps\\chat.exe";

// The rule comes out enabled; tests that need a disabled one switch it off afterwards. Thresholds
// left at 0/0 mean that a single byte of growth counts as activity.
AppSuspensionRule rule(std::string path, bool network, bool audio, std::uint64_t download = 0,
                       std::uint64_t upload = 0) {
  AppSuspensionRule r;
  r.enabled = true;
  r.executable_path = std::move(path);
  r.network_wake_enabled = network;
  r.audio_wake_enabled = audio;
  r.network_download_threshold_bytes = download;
  r.network_upload_threshold_bytes = upload;
  return r;
}

// Only the name and path are filled in; every other field keeps its default, so no test built on
// this helper depends on them.
SuspendedProcessEntry suspended(std::string name, std::string path) {
  SuspendedProcessEntry entry;
  entry.name = std::move(name);
  entry.path = std::move(path);
  return entry;
}

ThawedProcessEntry thawed(std::string name, std::string path) {
  ThawedProcessEntry entry;
  entry.name = std::move(name);
  entry.path = std::move(path);
  return entry;
}

TcpRow4 tcp4(std::uint32_t pid, std::uint32_t state, std::uint32_t local_port,
             std::uint32_t remote_port = 443) {
  return {state, 0x0100007F, local_port, 0x0200000A, remote_port, pid};
}

// Three held processes with different executables. The settings start at their defaults, with the
// network and audio section switches off, so a test must turn on what it needs.
class WatchedProcessesTest : public ::testing::Test {
 protected:
  testing::FakePathResolver paths;
  AppSuspensionSettings settings;
  SuspendedProcesses held{{10, suspended("player.exe", kPlayer)},
                          {20, suspended("chat.exe", kChat)},
                          {30, suspended("other.exe", "C:\\Apps\\other.exe")}};
};

// The player's rule wakes on network only and the chat's on audio only, so each function must pick
// exactly one process and ignore the flag meant for the other.
TEST_F(WatchedProcessesTest, BothSwitchesAndAMatchingRuleMakeAProcessWatched) {
  settings.network_wake_enabled = true;
  settings.audio_wake_enabled = true;
  settings.suspendable_apps = {rule(kPlayer, true, false), rule(kChat, false, true),
                               rule("C:\\Apps\\other.exe", true, true)};
  // This rule has both wakes on and pid 30 is held, so only the disabled flag keeps that process
  // out of both results.
  settings.suspendable_apps[2].enabled = false;
  EXPECT_THAT(next_network_watched_process(paths, held, settings),
              ElementsAre(Pair(10u, WatchedProcess{"player.exe", kPlayer})));
  EXPECT_THAT(next_audio_watched_process(paths, held, settings),
              ElementsAre(Pair(20u, WatchedProcess{"chat.exe", kChat})));
}

// The rule asks for both wakes, but neither section switch is set. A rule's own flag is therefore
// not enough to have its process watched.
TEST_F(WatchedProcessesTest, TheSectionSwitchOffWatchesNothing) {
  settings.suspendable_apps = {rule(kPlayer, true, true)};
  EXPECT_THAT(next_network_watched_process(paths, held, settings), IsEmpty());
  EXPECT_THAT(next_audio_watched_process(paths, held, settings), IsEmpty());
}

TEST_F(WatchedProcessesTest, ABlankRulePathWatchesNothing) {
  settings.network_wake_enabled = true;
  settings.audio_wake_enabled = true;
  // Two blanks here and three in the rule become the same empty path once trimmed. Without a guard
  // for blank paths, pid 40 would match and be watched.
  held.emplace(40, suspended("blank.exe", "  "));
  settings.suspendable_apps = {rule("   ", true, true)};
  EXPECT_THAT(next_network_watched_process(paths, held, settings), IsEmpty());
  EXPECT_THAT(next_audio_watched_process(paths, held, settings), IsEmpty());
}

TEST_F(WatchedProcessesTest, TheFirstNetworkWakeRuleGivesTheThresholds) {
  settings.network_wake_enabled = true;
  // A disabled rule and one without network wake come first; letter case differs on the third.
  settings.suspendable_apps = {rule(kPlayer, true, false, 1, 1), rule(kPlayer, false, true, 2, 2),
                               rule("c:/apps/PLAYER.exe", true, false, 3, 4),
                               rule(kPlayer, true, false, 5, 6)};
  settings.suspendable_apps[0].enabled = false;
  // The watched map is built from the same settings, and pid 10 gets in through the third and
  // fourth rules, which are enabled and have network wake on.
  const WatchedProcesses watched = next_network_watched_process(paths, held, settings);
  // Rule by rule: {1, 1} is disabled, {2, 2} has no network wake, {3, 4} is taken and {5, 6} comes
  // too late. The key is the process's path, not the third rule's spelling of it.
  EXPECT_THAT(next_network_threshold_entry(paths, watched, settings),
              ElementsAre(Pair(kPlayer, NetworkThresholds{3, 4})));
}

// Pids 10 and 11 belong to one app although their paths are written differently, which lets tests
// check that samples are grouped by normalized path and not by pid or raw text.
class NetworkSampleTest : public ::testing::Test {
 protected:
  FakeConnectionTables tables;
  WatchedProcesses watched{{10, {"player.exe", kPlayer}},
                           {11, {"player.exe", " C:/Apps/player.exe"}},
                           {20, {"chat.exe", kChat}}};

  // A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
  // and an empty sample returned. Callers that index the result with at() assert its size first.
  AppNetworkSample sample() {
    auto collected = collect_app_network_sample(tables, watched);
    EXPECT_TRUE(collected) << collected.error().message;
    return collected ? *collected : AppNetworkSample{};
  }
};

TEST_F(NetworkSampleTest, LiveConnectionsOfWatchedProcessesAreKeyedByTheirEndpoints) {
  // State 5 is an established connection. The last row has the same state but belongs to pid 99,
  // which is not watched, so it must not appear under any app.
  tables.tcp4 = {tcp4(10, 5, 1000), tcp4(10, 2, 1001), tcp4(10, 11, 1002), tcp4(10, 3, 1003),
                 tcp4(99, 5, 1004)};
  platform::Ipv6Address local{};
  local[15] = 1;
  platform::Ipv6Address remote{};
  remote[0] = 32;
  remote[1] = 1;
  // The fields are local address, scope 3, port 2000, remote address, scope 4, port 443, state 4
  // and pid 20. In the key each scope follows its address and the two ports come last; state and
  // pid are left out.
  tables.tcp6 = {TcpRow6{local, 3, 2000, remote, 4, 443, 4, 20}};
  tables.udp4 = {UdpRow4{0x0100007F, 53, 20}, UdpRow4{1, 1, 99}};
  tables.udp6 = {UdpRow6{local, 0, 5353, 10}};
  // Of all the rows only this one gets counters. The other live connections still appear in the
  // sample, with an empty value, so a missing statistic does not hide a connection.
  tables.set_counters(tables.tcp4[0], {100, 7});

  const AppNetworkSample result = sample();
  ASSERT_EQ(result.size(), 2u);
  // Listening (2) and TIME-WAIT (11) rows are left out; SYN-SENT (3) is kept.
  EXPECT_THAT(result.at(kPlayer),
              ElementsAre(Pair("tcp4:16777343:1000:33554442:443", ConnectionCounters{100, 7}),
                          Pair("tcp4:16777343:1003:33554442:443", std::nullopt),
                          Pair("udp6:[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]:0:5353",
                               std::nullopt)));
  // Elements are compared in key order, so the tcp6 entry comes before the udp4 one. The UDP row
  // of pid 99 is dropped just as its TCP row was.
  EXPECT_THAT(
      result.at(kChat),
      ElementsAre(Pair("tcp6:[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]:3:[32, 1, 0, 0, 0, "
                       "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]:4:2000:443",
                       std::nullopt),
                  Pair("udp4:16777343:53", std::nullopt)));
  // Only the three live TCP rows of watched processes were asked for statistics.
  EXPECT_EQ(tables.enable_calls, 3);
  // The three are the IPv4 rows at ports 1000 and 1003 and the one IPv6 row. UDP rows, filtered
  // states and foreign pids cost no statistics call.
  EXPECT_EQ(tables.statistics_calls, 3);
}

// The path of pid 11 has a leading blank and forward slashes and still lands under kPlayer. A
// connection key carries no pid, so it is the two local ports that keep the connections apart
// within the shared entry.
TEST_F(NetworkSampleTest, TwoProcessesOfOneAppShareItsEntry) {
  tables.tcp4 = {tcp4(10, 5, 1000), tcp4(11, 5, 1001)};
  const AppNetworkSample result = sample();
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.at(kPlayer).size(), 2u);
}

TEST_F(NetworkSampleTest, TheFirstFailingTableEndsTheSample) {
  tables.tcp4 = {tcp4(10, 5, 1000)};
  // The IPv4 TCP table has already been read with a usable row when the IPv6 one fails at its size
  // step. The caller gets the error and not a partial sample.
  tables.scripted[platform::ConnectionTableKind::Tcp6] = {
      {platform::ConnectionTableError::Step::Size, 5}};
  auto collected = collect_app_network_sample(tables, watched);
  ASSERT_FALSE(collected);
  EXPECT_EQ(collected.error().message,
            "Network intent detection failed to size IP Helper table with error 5.");
  // UDP tables come after the TCP ones, so a zero read count shows that collection stopped at the
  // failure.
  EXPECT_EQ(tables.reads[platform::ConnectionTableKind::Udp4], 0);
}

// One app with two connections; each case moves the counters between two samples.
struct ActivityCase {
  const char* name;
  // Download comes first, upload second. With both at zero, any growth counts; with one of them
  // set, the zero beside it switches that direction off and does not mean "any byte".
  NetworkThresholds thresholds;
  // Each pair is bytes received, then bytes sent, as running totals. What is judged is the
  // difference between before and after, never the total itself.
  ConnectionCounters first_before, first_after;
  ConnectionCounters second_before, second_after;
  bool active;
};

// A threshold is met when one connection grows by at least that amount in its direction. Growth is
// not added up: 999 bytes on each of two connections make 1998 for the app and still stay below
// 1000.
TEST(NetworkActivity, ThresholdsApplyPerConnection) {
  // Counters that go back, here 10 to 9 and 10 to 3, must count as no growth; a plain unsigned
  // subtraction would wrap to a huge number and wake the app. In the last case 10 bytes sent meet
  // the upload limit although nothing was received.
  const ActivityCase cases[] = {
      {"no thresholds: one byte received", {0, 0}, {10, 10}, {11, 10}, {5, 5}, {5, 5}, true},
      {"no thresholds: one byte sent", {0, 0}, {10, 10}, {10, 11}, {5, 5}, {5, 5}, true},
      {"no thresholds: nothing moved", {0, 0}, {10, 10}, {10, 10}, {5, 5}, {5, 5}, false},
      {"no thresholds: counters went back", {0, 0}, {10, 10}, {9, 3}, {5, 5}, {5, 5}, false},
      {"download 1000: 999 on each connection",
       {1000, 0},
       {0, 0},
       {999, 0},
       {0, 0},
       {999, 0},
       false},
      {"download 1000: 1000 on one connection", {1000, 0}, {0, 0}, {1000, 0}, {0, 0}, {0, 0}, true},
      {"download 1000: sending does not count",
       {1000, 0},
       {0, 0},
       {0, 50000},
       {0, 0},
       {0, 0},
       false},
      {"upload 1000: 1000 sent", {0, 1000}, {0, 0}, {0, 1000}, {0, 0}, {0, 0}, true},
      {"upload 1000: receiving does not count",
       {0, 1000},
       {0, 0},
       {50000, 0},
       {0, 0},
       {0, 0},
       false},
      {"both set: either direction", {1000, 10}, {0, 0}, {0, 10}, {0, 0}, {0, 0}, true},
  };
  for (const ActivityCase& c : cases) {
    // Both samples use the same connection names "a" and "b", so each connection has a partner to
    // be compared with and the outcome depends on the numbers alone.
    const AppNetworkSample previous{{kPlayer, {{"a", c.first_before}, {"b", c.second_before}}}};
    const AppNetworkSample current{{kPlayer, {{"a", c.first_after}, {"b", c.second_after}}}};
    const NetworkThresholdMap thresholds{{kPlayer, c.thresholds}};
    const AppKeySet active = apps_with_network_activity(previous, current, thresholds);
    EXPECT_EQ(active.count(kPlayer) == 1, c.active) << c.name;
  }
}

// A connection is judged only if it has counters in both samples. Taking a missing value as zero
// would turn the whole history of a connection, such as the 900 bytes of "new" or the 9 of "tcp",
// into sudden traffic.
TEST(NetworkActivity, OnlyConnectionsCountedInBothSamplesCanShowActivity) {
  const NetworkThresholdMap thresholds{{kPlayer, {0, 0}}, {kChat, {0, 0}}};
  const AppNetworkSample before{{kPlayer, {{"old", ConnectionCounters{5, 5}}}},
                                {kChat, {{"udp", std::nullopt}, {"tcp", std::nullopt}}}};
  // The player's traffic runs over a connection opened since; the chat's counters appeared.
  const AppNetworkSample after{{kPlayer, {{"new", ConnectionCounters{900, 900}}}},
                               {kChat, {{"udp", std::nullopt}, {"tcp", ConnectionCounters{9, 9}}}}};
  EXPECT_THAT(apps_with_network_activity(before, after, thresholds), IsEmpty());
  // One sample later the new connection is known on both sides.
  const AppNetworkSample later{{kPlayer, {{"new", ConnectionCounters{901, 900}}}}};
  // From 900 to 901 is one byte received, enough under 0/0. The chat is absent from the later
  // sample and is simply not reported.
  EXPECT_THAT(apps_with_network_activity(after, later, thresholds), ElementsAre(kPlayer));
  // Without thresholds for the app nothing counts, whatever moved.
  EXPECT_THAT(apps_with_network_activity(after, later, {}), IsEmpty());
}

TEST(NetworkActivity, TheFirstSampleAfterDetectionStartsFindsNothing) {
  FakeConnectionTables tables;
  tables.tcp4 = {tcp4(10, 5, 1000)};
  tables.set_counters(tables.tcp4[0], {100, 100});
  const WatchedProcesses watched{{10, {"player.exe", kPlayer}}};
  const NetworkThresholdMap thresholds{{kPlayer, {0, 0}}};
  AppNetworkSample previous;  // a fresh state, or detection skipped last time
  std::vector<AppKeySet> found;
  // The totals 100, 150, 150 give three passes: nothing to compare with, 50 bytes of growth, then
  // no growth.
  for (std::uint64_t received : {100u, 150u, 150u}) {
    tables.set_counters(tables.tcp4[0], {received, 100});
    auto current = collect_app_network_sample(tables, watched);
    ASSERT_TRUE(current);
    found.push_back(apps_with_network_activity(previous, *current, thresholds));
    // The sample is replaced after the comparison, in every pass. If it stayed at 100, the third
    // pass would find the same 50 bytes again and report activity that has ended.
    previous = *current;
  }
  EXPECT_THAT(found, ElementsAre(IsEmpty(), ElementsAre(kPlayer), IsEmpty()));
}

// The result must not depend on which set is passed first, nor on whether one is far larger than
// the other.
TEST(NetworkActivity, IntersectionKeepsTheCommonKeysWhateverTheSizes) {
  AppKeySet large;
  for (int i = 0; i < 100; ++i)
    large.insert("C:\\Apps\\app" + std::to_string(100 + i) + ".exe");
  // One key lies in the middle of the large set, whose names run from app100 to app199, and the
  // other sorts after all of them, so both a hit and a miss past the end occur.
  const AppKeySet small{"C:\\Apps\\app150.exe", "C:\\Apps\\zzz.exe"};
  EXPECT_THAT(intersect_app_sets(small, large), ElementsAre("C:\\Apps\\app150.exe"));
  EXPECT_THAT(intersect_app_sets(large, small), ElementsAre("C:\\Apps\\app150.exe"));
  const AppKeySet a{"a", "c", "e"};
  const AppKeySet b{"b", "c", "d", "e"};
  // Sets of nearly equal size whose keys interleave: "a" and "b" differ at the start, "c" matches,
  // "d" has no partner and "e" matches at the end of both.
  EXPECT_THAT(intersect_app_sets(a, b), ElementsAre("c", "e"));
  EXPECT_THAT(intersect_app_sets(AppKeySet{"a", "b"}, AppKeySet{"c", "d"}), IsEmpty());
  EXPECT_THAT(intersect_app_sets(a, {}), IsEmpty());
}

// Network wake with a 30 s duration.
TEST(WakeWindows, NetworkActivityOpensExtendsAndExpires) {
  const Instant t{};
  using std::chrono::seconds;
  NetworkWakeWindows windows;
  const AppKeySet player{kPlayer};
  record_network_activity(windows, 30, true, player, t);
  // A window holds three instants, at one, two and three times the duration: the end of the
  // present wake, the latest point to which it can be extended, and the moment the record expires.
  EXPECT_EQ(windows.at(kPlayer),
            (NetworkWakeWindow{t + seconds(30), t + seconds(60), t + seconds(90)}));
  // Activity at 45 s asks for 45 + 30 = 75 s but is cut to the limit of 60 s. It counts although
  // the first wake ended at 30 s, because the extension limit has not been reached.
  record_network_activity(windows, 30, true, player, t + seconds(45));
  EXPECT_EQ(windows.at(kPlayer).wake_until, t + seconds(60));
  EXPECT_THAT(open_network_wake_paths(windows, t + seconds(59)), ElementsAre(kPlayer));
  // Past the 60 s limit, new activity changes nothing. Until the record expires the app can be
  // frozen again, so constant traffic does not keep it awake without a break.
  record_network_activity(windows, 30, true, player, t + seconds(70));
  EXPECT_EQ(windows.at(kPlayer).wake_until, t + seconds(60));
  EXPECT_THAT(open_network_wake_paths(windows, t + seconds(70)), IsEmpty());
  // The closed window has to survive until 90 s. Dropping it at 60 s would let the next activity
  // open a new one at once and undo the pause.
  retain_network_wake_windows(windows, player, t + seconds(89));
  EXPECT_EQ(windows.size(), 1u);
  // The expiry instant itself no longer belongs to the window. With the record gone, activity at
  // 91 s starts afresh and runs to 91 + 30 = 121 s.
  retain_network_wake_windows(windows, player, t + seconds(90));
  EXPECT_THAT(windows, IsEmpty());
  record_network_activity(windows, 30, true, player, t + seconds(91));
  EXPECT_EQ(windows.at(kPlayer).wake_until, t + seconds(121));
}

TEST(WakeWindows, SwitchesDurationsAndTheHourCap) {
  const Instant t{};
  using std::chrono::seconds;
  NetworkWakeWindows network;
  // Neither the switch being off nor a duration of zero leaves an entry behind, so the map stays
  // empty after both calls.
  record_network_activity(network, 30, false, {kPlayer}, t);
  record_network_activity(network, 0, true, {kPlayer}, t);
  EXPECT_THAT(network, IsEmpty());
  // 7200 s is cut to 3600 s before the three instants are worked out, hence an expiry at 3 * 3600
  // s and not at 3 * 7200 s.
  record_network_activity(network, 7200, true, {kPlayer}, t);
  EXPECT_EQ(network.at(kPlayer).expires_at, t + seconds(3 * 3600));

  AudioWakeWindows audio;
  record_audio_activity(audio, 0, {kPlayer}, t);
  EXPECT_THAT(audio, IsEmpty());
  record_audio_activity(audio, 10, {kPlayer}, t);
  // An audio window is a single end time that moves with each detection: sound at 4 s puts it at 4
  // + 10 = 14 s. At 13 s it is open, at 14 s it is closed.
  record_audio_activity(audio, 10, {kPlayer}, t + seconds(4));
  EXPECT_EQ(audio.at(kPlayer), t + seconds(14));
  EXPECT_THAT(open_audio_wake_paths(audio, t + seconds(13)), ElementsAre(kPlayer));
  EXPECT_THAT(open_audio_wake_paths(audio, t + seconds(14)), IsEmpty());
  record_audio_activity(audio, 99999, {kChat}, t);
  EXPECT_EQ(audio.at(kChat), t + seconds(3600));
  // Apps no longer held go, and so do windows that ended.
  retain_audio_wake_windows(audio, {kPlayer, kChat}, t + seconds(20));
  EXPECT_THAT(audio, ElementsAre(Pair(kChat, t + seconds(3600))));
  // The chat's window would still run for an hour, but the chat is not among the apps to keep, and
  // that alone removes it.
  retain_audio_wake_windows(audio, {kPlayer}, t);
  EXPECT_THAT(audio, IsEmpty());
}

// Counts the queries, so a test can tell that the audio system was left alone.
class CountingAudio final : public platform::AudioSessions {
 public:
  Result<platform::AudioDeviceSessions, platform::AudioSetupFailure> render_sessions() override {
    // Counted before the call is passed on, so a query that fails is counted as well.
    ++calls;
    return inner.render_sessions();
  }
  testing::FakeAudioSessions inner;
  int calls = 0;
};

TEST(AudioActiveApps, ProcessesOfOneAppPlayingGiveOneKey) {
  CountingAudio audio;
  // One device with three playing sessions. Pid 99 is not watched and must add nothing, while the
  // watched chat has no session and must not appear either.
  audio.inner.devices = {{{true, false, 10}, {true, false, 11}, {true, false, 99}}};
  const WatchedProcesses watched{{10, {"player.exe", kPlayer}},
                                 {11, {"player.exe", "C:/Apps/player.exe "}},
                                 {20, {"chat.exe", kChat}}};
  auto apps = audio_active_apps(audio, watched);
  ASSERT_TRUE(apps);
  EXPECT_THAT(*apps, ElementsAre(kPlayer));
}

TEST(AudioActiveApps, NothingWatchedAsksNothingAndFailuresPassUnchanged) {
  CountingAudio audio;
  // The failure is set before the first call, so a needless query with nothing watched would show
  // up as an error as well as in the call count.
  audio.inner.failure =
      platform::AudioSetupFailure{platform::AudioSetupStep::Count, 0x88890004, ""};
  auto none = audio_active_apps(audio, {});
  ASSERT_TRUE(none);
  EXPECT_THAT(*none, IsEmpty());
  EXPECT_EQ(audio.calls, 0);

  auto failed = audio_active_apps(audio, {{10, {"player.exe", kPlayer}}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Failed to count audio output devices: 0x88890004.");
}

TEST(AudioActiveApps, SectionSwitchOffNeverQueriesTheAudioSystem) {
  testing::FakePathResolver paths;
  AppSuspensionSettings settings;
  settings.suspendable_apps = {rule(kPlayer, false, true)};
  const SuspendedProcesses held{{10, suspended("player.exe", kPlayer)}};
  CountingAudio audio;
  // The two functions are chained: the section switch is off, so the watched map is empty in spite
  // of the rule, and an empty map ends the second function before it asks the audio system.
  auto apps = audio_active_apps(audio, next_audio_watched_process(paths, held, settings));
  ASSERT_TRUE(apps);
  EXPECT_THAT(*apps, IsEmpty());
  EXPECT_EQ(audio.calls, 0);
}

TEST(ActiveAppProcesses, EveryCandidateOfAnActiveAppIsSelected) {
  const SuspensionCandidates candidates{{10, {"player.exe", kPlayer, 1, 0}},
                                        {11, {"player.exe", "C:/Apps/player.exe", 2, 1}},
                                        {20, {"chat.exe", kChat, 3, 0}}};
  // Pid 11 is matched through its normalized path, yet its candidate is handed back unchanged,
  // forward slashes included.
  const auto selected = next_process_of_active_app(candidates, {kPlayer});
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].first, 10u);
  EXPECT_EQ(selected[1], (std::pair<std::uint32_t, SuspensionCandidate>{
                             11, {"player.exe", "C:/Apps/player.exe", 2, 1}}));
  EXPECT_THAT(next_process_of_active_app(candidates, {}), IsEmpty());
}

TEST(ChangedInstances, TrackedPidsNotHeldAsThisInstanceAreYielded) {
  // The registry holds pid 10 at creation time 1, pid 30 at 3 and pid 40 at 4.
  const std::set<std::pair<std::uint32_t, std::uint64_t>> frozen{{10, 1}, {30, 3}, {40, 4}};
  // Notes which pids reach the instance check and in what order, so the test can also see which
  // ones were ruled out earlier.
  std::vector<std::uint32_t> asked;
  SuspensionRecordQueries registry;
  registry.has_suspension_record_for_pid = [&](std::uint32_t pid) {
    return pid == 10 || pid == 30 || pid == 40;
  };
  // This one compares pid and creation time, where the query above looks at the pid alone. Only
  // together do they tell a reused pid from the process that was frozen.
  registry.is_process_instance_suspended = [&](const ProcessTarget& target) {
    asked.push_back(target.process_id);
    return frozen.count({target.process_id, target.creation_time}) != 0;
  };
  const SuspendedProcesses held{{10, suspended("player.exe", kPlayer)},
                                {20, suspended("chat.exe", kChat)}};
  const ThawedProcesses running{{50, thawed("chat.exe", kChat)}};
  const SuspensionCandidates candidates{
      {10, {"player.exe", kPlayer, 1, 0}},             // the same instance, still frozen
      {20, {"chat.exe", kChat, 2, 0}},                 // suspended here, but the registry lost it
      {30, {"new.exe", "C:\\Apps\\new.exe", 9, 0}},    // the pid now names a newer process
      {40, {"cpu.exe", "C:\\Apps\\cpu.exe", 4, 0}},    // a record of another feature, unchanged
      {50, {"chat.exe", kChat, 5, 0}},                 // thawed, no record left
      {60, {"free.exe", "C:\\Apps\\free.exe", 6, 0}},  // tracked nowhere
  };
  // Pid 20 is held here but has no record, pid 30 has one for creation time 3 while the candidate
  // has 9, and pid 50 is tracked as thawed. Pids 10 and 40 match their records and are left out.
  EXPECT_THAT(next_changed_instance_pid(candidates, held, running, registry),
              ElementsAre(20u, 30u, 50u));
  // Pid 60 is neither tracked nor known to the registry, so the instance check is skipped for it.
  // The other five are asked about once each, in pid order.
  EXPECT_THAT(asked, ElementsAre(10u, 20u, 30u, 40u, 50u));
}

TEST(AppProcesses, SuspendedPidsComeBeforeThawedOnes) {
  testing::FakePathResolver paths;
  const SuspendedProcesses held{{30, suspended("player.exe", kPlayer)},
                                {40, suspended("chat.exe", kChat)}};
  const ThawedProcesses running{{5, thawed("player.exe", "c:/apps/player.exe")},
                                {50, thawed("player.exe", kPlayer)}};
  // Pid 5 is the lowest but is thawed, so it follows the suspended pid 30; within each group the
  // order is by pid. Its path differs in case and slashes and still matches.
  EXPECT_THAT(next_app_process_pid(paths, held, running, kPlayer), ElementsAre(30u, 5u, 50u));
  EXPECT_THAT(next_app_process_pid(paths, held, running, "C:\\Apps\\none.exe"), IsEmpty());
}

}  // namespace
}  // namespace quellmark
