// Files and processes of another user than the one running the tests, and
// calls that must not hang. The other user is "nobody"; giving it a file
// or becoming it needs root, which the test command has in CI.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace moyuan::testing {

// "nobody" and its group; a failed lookup fails the running test.
uid_t OtherUserId();
gid_t OtherGroupId();

// Makes the other user the owner of `path` itself (a link is not
// followed); a failure (no root) fails the running test.
void GiveToOtherUser(const std::string& path);

// Runs `work` in a child process, as the other user when `as_other_user`
// (setpriv --reuid=nobody --regid=nogroup --clear-groups does the same),
// and kills it after `seconds`. True when it ended in time and `work` gave
// true; a child that did not end in time is reported as a failure of the
// running test (a call that hangs).
bool InChildProcess(const std::function<bool()>& work, bool as_other_user = false, int seconds = 20);

}  // namespace moyuan::testing
