// The named objects as the Win32 side creates them, their descriptors read back: the
// single-instance mutex and restore event, and the machine-wide plan marks, which count only
// when administrators made them.

#include <windows.h>

#include <aclapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/handle.h"
#include "platform/windows/machine_marks.h"
#include "platform/windows/session_objects.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark {
namespace {

using platform::windows::to_wide;
using platform::windows::UniqueHandle;

// The process id ends the name, so process 412 gets "Local\QuellmarkTest.Mutex.412" for "Mutex"
// and two runs at once do not meet on one object. Within one process the same word gives the same
// name again, so each test needs words of its own.
std::string unique_name(const char* what) {
  return std::string("Local\\QuellmarkTest.") + what + "." + std::to_string(GetCurrentProcessId());
}

// Copies the SID by its own length, so the bytes outlive the buffer or descriptor they came from
// and two SIDs compare with ==. The pointer must name a valid SID, as the length is read out of
// it.
std::vector<BYTE> sid_bytes(PSID sid) {
  const auto* first = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(first, first + GetLengthSid(sid));
}

// Returns the SID of the account this process runs as, or an empty vector when the token cannot be
// opened or read; callers check for empty before they rely on it.
std::vector<BYTE> own_user() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  UniqueHandle token(raw);
  // Holds the TOKEN_USER and, behind it, the SID its pointer refers to: 16 bytes and at most 68 in
  // a 64-bit build, so 256 is enough. The SID is copied out before the buffer goes away.
  BYTE buffer[256];
  DWORD size = sizeof buffer;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, size, &size)) return {};
  return sid_bytes(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

std::vector<BYTE> well_known(WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  // The size goes in as the buffer's room and comes back as the SID's length, 12 bytes for the
  // system account and 16 for the administrators group, so only the bytes in use are copied.
  if (!CreateWellKnownSid(type, nullptr, buffer, &size)) return {};
  return std::vector<BYTE>(buffer, buffer + size);
}

// One allow entry. Equality takes the whole mask, so a right too many fails a comparison just as a
// missing one does.
struct Grant {
  std::vector<BYTE> sid;
  DWORD rights;
  friend bool operator==(const Grant&, const Grant&) = default;
};

// The handle needs READ_CONTROL. A failed read gives an empty vector.
std::vector<BYTE> owner_of(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  // The owner pointer leads into the descriptor, so the copy has to come before LocalFree.
  std::vector<BYTE> sid = sid_bytes(owner);
  LocalFree(descriptor);
  return sid;
}

// The allow entries of the object's DACL, in order; a deny or any other entry fails the test.
std::vector<Grant> dacl_of(HANDLE object) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, &dacl, nullptr, &descriptor);
  EXPECT_EQ(read, static_cast<DWORD>(ERROR_SUCCESS));
  std::vector<Grant> grants;
  if (read != ERROR_SUCCESS) return grants;
  // These checks record a failure and carry on, because a fatal assertion cannot be used in a
  // function that returns a value. The loop therefore tests for null again.
  EXPECT_NE(dacl, nullptr) << "a null DACL lets everyone in";
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) break;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      ADD_FAILURE() << "entry " << i << " is of type " << int{header->AceType};
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // The SID lies inside the entry itself and SidStart is merely its first DWORD, so its address
    // serves as the SID pointer. The bytes are copied while the descriptor is still allocated.
    grants.push_back({sid_bytes(&allowed->SidStart), allowed->Mask});
  }
  LocalFree(descriptor);
  return grants;
}

// Names someone else made first, one case each: owned by a plain user, or with a DACL that
// shuts everyone out. Each case's attributes make an object of that kind.
class Squatters {
 public:
  // The attributes are borrowed from the Squatters object, which must outlive the cases it hands
  // out.
  struct Case {
    const char* name;
    SECURITY_ATTRIBUTES* attributes;
  };

  Squatters() {
    // The list has room for its header alone and so holds no entry: a DACL that is present but
    // empty grants nobody access, while a missing one would not shut anyone out. The chain stops
    // at the first step that fails and leaves built_ false.
    built_ = !user_.empty() && InitializeAcl(&empty_dacl_, sizeof empty_dacl_, ACL_REVISION) &&
             describe(user_owned_, &user_, nullptr) && describe(denying_, nullptr, &empty_dacl_);
  }
  bool built() const { return built_; }
  std::vector<Case> cases() {
    return {{"owned by a user", &user_owned_.attributes},
            {"denying everyone", &denying_.attributes}};
  }

 private:
  struct Security {
    SECURITY_DESCRIPTOR descriptor{};
    // Points at the descriptor beside it, so the pair has to stay where it was constructed.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  };
  // A null owner or DACL leaves that part of the descriptor unset, so each case differs from a
  // plain object in one respect. The descriptor keeps pointers to what it is given, which is why
  // user_ and empty_dacl_ are members.
  static bool describe(Security& security, std::vector<BYTE>* owner, PACL dacl) {
    return InitializeSecurityDescriptor(&security.descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           (!owner || SetSecurityDescriptorOwner(&security.descriptor, owner->data(), FALSE)) &&
           (!dacl || SetSecurityDescriptorDacl(&security.descriptor, TRUE, dacl, FALSE));
  }
  std::vector<BYTE> user_ = own_user();
  ACL empty_dacl_{};
  Security user_owned_;
  Security denying_;
  bool built_ = false;
};

TEST(SessionObjects, TheUserMayOnlyWaitOnTheMutexAndSetAndReadTheEvent) {
  platform::windows::WindowsSessionObjects objects;
  const std::string mutex_name = unique_name("Mutex");
  const std::string event_name = unique_name("Event");
  auto mutex = objects.acquire_mutex(mutex_name, false);
  ASSERT_TRUE(mutex);
  auto made = objects.create_auto_reset_event(event_name);
  ASSERT_TRUE(made);
  std::unique_ptr<platform::NamedEvent> event = std::move(made).value();

  // READ_CONTROL is all that reading an owner and a DACL takes. The user's own entry on the mutex
  // does not include it, so this opening rests on the administrators' entry or on ownership.
  UniqueHandle mutex_view(OpenMutexW(READ_CONTROL, FALSE, to_wide(mutex_name).c_str()));
  UniqueHandle event_view(OpenEventW(READ_CONTROL, FALSE, to_wide(event_name).c_str()));
  ASSERT_TRUE(mutex_view);
  ASSERT_TRUE(event_view);
  const std::vector<BYTE> system = well_known(WinLocalSystemSid);
  const std::vector<BYTE> administrators = well_known(WinBuiltinAdministratorsSid);
  const std::vector<BYTE> user = own_user();
  ASSERT_FALSE(user.empty());
  const struct {
    const char* name;
    HANDLE object;
    DWORD full;
    DWORD user;
  } cases[] = {
      {"mutex", mutex_view.get(), MUTEX_ALL_ACCESS, SYNCHRONIZE},
      {"event", event_view.get(), EVENT_ALL_ACCESS, EVENT_MODIFY_STATE | SYNCHRONIZE | READ_CONTROL},
  };
  // The lists are compared as vectors, so the order of the entries counts too: system,
  // administrators, then the user.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dacl_of(c.object),
              (std::vector<Grant>{{system, c.full}, {administrators, c.full}, {user, c.user}}));
  }

  // The elevated instance owns its event, which is how a second start knows it.
  EXPECT_EQ(owner_of(event_view.get()), administrators);

  // A second start's view: the event set through the name, the mutex held elsewhere.
  auto signalled = objects.signal_event(event_name);
  ASSERT_TRUE(signalled);
  EXPECT_EQ(*signalled, platform::RestoreSignal::Signalled);
  // A wait of zero only looks at the state, so the signal must already have arrived through the
  // name.
  EXPECT_EQ(event->wait(std::chrono::milliseconds(0)), platform::EventWait::Signalled);
  DWORD other_thread_wait = WAIT_FAILED;
  // A mutex lets the thread that owns it in again, so only a wait from another thread can show
  // that it is held. The join comes before the result is read. Had the opening failed, the wait on
  // a null handle would leave WAIT_FAILED, which matches neither expectation.
  std::thread([&] {
    UniqueHandle other(OpenMutexW(SYNCHRONIZE, FALSE, to_wide(mutex_name).c_str()));
    other_thread_wait = WaitForSingleObject(other.get(), 0);
  }).join();
  EXPECT_EQ(other_thread_wait, static_cast<DWORD>(WAIT_TIMEOUT));

  // Opened for waiting only, the mutex is still given back in order (not abandoned).
  mutex.reset();
  // The name can still be opened after the reset because mutex_view keeps the object alive. A
  // mutex whose owner ended without releasing it would answer WAIT_ABANDONED instead of
  // WAIT_OBJECT_0.
  std::thread([&] {
    UniqueHandle other(OpenMutexW(SYNCHRONIZE, FALSE, to_wide(mutex_name).c_str()));
    other_thread_wait = WaitForSingleObject(other.get(), 0);
    if (other_thread_wait == WAIT_OBJECT_0) ReleaseMutex(other.get());
  }).join();
  EXPECT_EQ(other_thread_wait, static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(MachineMarks, OnlyMarksThatAdministratorsMadeKeepAPlan) {
  using platform::MarkProbe;
  using namespace std::chrono_literals;
  platform::windows::WindowsMachineMarks marks;
  const std::string ours = "Global\\QuellmarkTest.Mark." + std::to_string(GetCurrentProcessId());
  auto held = marks.hold(ours);
  ASSERT_TRUE(held);
  UniqueHandle view(OpenMutexW(READ_CONTROL, FALSE, to_wide(ours).c_str()));
  ASSERT_TRUE(view);
  const std::vector<BYTE> administrators = well_known(WinBuiltinAdministratorsSid);
  EXPECT_EQ(owner_of(view.get()), administrators);
  // Two entries and no more: unlike the session mutex, a mark has no entry for the user.
  EXPECT_EQ(dacl_of(view.get()),
            (std::vector<Grant>{{well_known(WinLocalSystemSid), MUTEX_ALL_ACCESS},
                                {administrators, MUTEX_ALL_ACCESS}}));

  // Made first by someone else.
  Squatters squatters;
  ASSERT_TRUE(squatters.built());
  int index = 0;
  for (const Squatters::Case& c : squatters.cases()) {
    SCOPED_TRACE(c.name);
    // The number keeps each case apart from the other and from the mark held above, as in
    // "Global\QuellmarkTest.Mark.412.0" and "Global\QuellmarkTest.Mark.412.1".
    const std::string name = ours + "." + std::to_string(index++);
    // TRUE makes this thread the mutex's owner, so the probe meets a mark that exists and is held,
    // and must still call it absent. The creator's handle works whatever the DACL says, so it can
    // release the mutex below.
    UniqueHandle squatter(CreateMutexW(c.attributes, TRUE, to_wide(name).c_str()));
    ASSERT_TRUE(squatter);
    EXPECT_EQ(marks.probe(name, 0ms), MarkProbe::Absent);
    EXPECT_FALSE(marks.hold(name));
    ReleaseMutex(squatter.get());
  }
}

// The restore event a first start makes: its own event, still open from an earlier instance,
// is taken; one that another process made first, or that shuts this one out, is refused.
TEST(SessionObjects, OnlyTheProgramsOwnRestoreEventIsListenedOn) {
  platform::windows::WindowsSessionObjects objects;
  const std::string ours = unique_name("OwnEvent");
  auto earlier = objects.create_auto_reset_event(ours);
  ASSERT_TRUE(earlier);
  auto again = objects.create_auto_reset_event(ours);
  ASSERT_TRUE(again) << std::string(again.error().message);
  // Both handles name one event: a signal through the name reaches the later listener.
  ASSERT_TRUE(objects.signal_event(ours));
  EXPECT_EQ((*again)->wait(std::chrono::milliseconds(0)), platform::EventWait::Signalled);

  // The fatal assertion leaves only this lambda, so the remaining cases still run; it also keeps
  // error() from being read on a success.
  const auto expect_refused = [&objects](const std::string& name) {
    auto made = objects.create_auto_reset_event(name);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, platform::OsErrorKind::AccessDenied)
        << std::string(made.error().message);
  };
  Squatters squatters;
  ASSERT_TRUE(squatters.built());
  int index = 0;
  for (const Squatters::Case& c : squatters.cases()) {
    SCOPED_TRACE(c.name);
    const std::string name = unique_name("SquattedEvent") + "." + std::to_string(index++);
    // Auto-reset and unsignalled, like the event the program makes, so only its security can be
    // the ground for refusal. The handle stays open through the check, as the name lasts no longer
    // than the object.
    UniqueHandle squatter(CreateEventW(c.attributes, FALSE, FALSE, to_wide(name).c_str()));
    ASSERT_TRUE(squatter);
    expect_refused(name);
  }
  // Another kind of object under the name.
  const std::string taken = unique_name("TakenByAMutex");
  // Events and mutexes share one namespace. This mutex has default security, so its kind is what
  // gets the name refused, and that is reported as AccessDenied too.
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, to_wide(taken).c_str()));
  ASSERT_TRUE(mutex);
  expect_refused(taken);
}

TEST(SessionObjects, AMissingEventIsNotSignalled) {
  platform::windows::WindowsSessionObjects objects;
  const std::string name = unique_name("Missing");
  auto signalled = objects.signal_event(name);
  ASSERT_FALSE(signalled);
  // Both the raw code and the full message are checked. The system's part of the text is fetched
  // for comparison, since its wording depends on the system's language.
  EXPECT_EQ(signalled.error().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(std::string(signalled.error().message),
            "Failed to open the event \"" + name + "\": " +
                platform::windows::windows_error_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace quellmark
