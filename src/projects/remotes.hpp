#pragma once
// Remote judge entries kept in the global configuration file, and the protected storing of their tokens.
#include <string>
#include <vector>

#include "base/error.hpp"

namespace mrw {

// The reserved name of the default remote (keys remote and remote_token).
extern const char* const defaultRemoteName;

struct remoteDef {
    std::string Name;
    std::string Base;
    std::string Token;
};

// The default remote first (only when remote is set), then the named ones in byte order of their names.
std::vector<remoteDef> listRemotes();
// Creates or replaces an entry; an empty token keeps the stored one.
Status saveRemote(const std::string& name, const std::string& base, const std::string& token);
// Sets the token of an existing entry.
Status saveRemoteToken(const std::string& name, const std::string& token);
// Deletes an entry with its token.
Status removeRemote(const std::string& name);

// Looks after the token key: a key that others may read is set back to 0600; with renew, an unusable
// key (empty, short, no regular file) is moved aside, so that the next token sealed makes a new one.
// Tokens sealed with the unusable key could not be read anyway. The notices say what was done.
std::vector<std::string> tendTokenKey(bool renew);
// The stored form of a token key's value: protected for this user; an empty token stays empty.
// Every writer of remote_token or token.<name> goes through it; it renews an unusable key first.
Result<std::string> protectToken(const std::string& plain);
// The plain token of a stored value; a value not in the protected form (written by hand) is returned
// unchanged. A protected value this user's key cannot open (a lost key, a profile copied from another
// machine) reads as no token.
std::string plainToken(const std::string& stored);
// True for a protected value that this user's key cannot open.
bool tokenUnreadable(const std::string& stored);
// Where this user's token key lies: the profile folder's "token.key" (mode 0600, made on first use).
std::string tokenKeyPath();
// The keys of an entry: remote / remote_token for the default remote, remote.<name> / token.<name> else.
std::string remoteAddressKey(const std::string& name);
std::string remoteTokenKey(const std::string& name);

}  // namespace mrw
