/*
 * Lets tests act as the user "nobody" and put a time bound on a call. The ids are looked up by
 * name, lchown hands a path to them, and InChildProcess forks, may drop to those ids, runs the
 * work under an alarm, and turns the child's exit status into a result. In the child, exit 2 means
 * the switch of user failed and exit 1 means the work gave false.
 */
#include "tests/support/other_user.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace moyuan::testing {

uid_t OtherUserId() {
  const passwd* user = ::getpwnam("nobody");
  EXPECT_NE(user, nullptr) << "no user \"nobody\"";
  // A failed lookup is reported, yet a fixed id is still returned so the caller can go on.
  return user != nullptr ? user->pw_uid : 65534;
}

gid_t OtherGroupId() {
  const passwd* user = ::getpwnam("nobody");
  return user != nullptr ? user->pw_gid : 65534;
}

void GiveToOtherUser(const std::string& path) {
  EXPECT_EQ(::lchown(path.c_str(), OtherUserId(), OtherGroupId()), 0)
      << path << ": " << std::strerror(errno) << " (giving a file to another user needs root, as CI runs)";
}

bool InChildProcess(const std::function<bool()>& work, bool as_other_user, int seconds) {
  // Both ids are looked up before fork, so a failed lookup is reported in the parent, where the
  // running test sees it.
  const uid_t uid = OtherUserId();
  const gid_t gid = OtherGroupId();
  // Flushing first keeps buffered output from being written by both processes after the fork.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  if (child == 0) {
    ::alarm(static_cast<unsigned>(seconds));
    // Groups go first, because after setresuid the process no longer has the privilege to change
    // them.
    if (as_other_user && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                          ::setresuid(uid, uid, uid) != 0)) {
      std::fprintf(stderr, "cannot become user %u: %s (needs root, as CI runs)\n", static_cast<unsigned>(uid),
                   std::strerror(errno));
      ::_exit(2);
    }
    const bool ok = work();
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    ADD_FAILURE() << "still waiting after " << seconds << " s";
    return false;
  }
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "could not become the other user";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace moyuan::testing
