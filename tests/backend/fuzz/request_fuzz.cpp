// Feeds arbitrary requests to the backend's request core over an in-memory SQLite storage.
//
// Input: one request per line, "METHOD SCRIPT BODY", BODY a URL-encoded form as an HTTP form post
// carries it. So that requests get past the digest and session checks, a field whose value is
// "$hash" gets the request's digest under the fuzz secret, "$player" and "$staff" the session
// tokens of two accounts made at start (a player and an administrator), "$session" and "$id" the
// token and number of the input's latest successful sign-in, "$counter" the next request number
// of the form's session, and "$mail" the key of the newest queued e-mail (activation or password
// reset). "WAIT N" moves the clock on N seconds; "ACTIVATE KEY" opens an activation link.
//
// Checks: no form makes the core fail (HTTP 500); a reply that the client takes for a success is
// one it can read; the player's session acts for no other account and not as staff; an expired
// session, a used activation link and a used reset key do not work again; balances and
// statistics never turn negative; neither the secret nor a password of the accounts made at
// start shows in a reply or the log. The storage is kept across inputs for speed and made anew
// when it grows; each input starts with the two accounts as they were made.
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "backend/backend.h"
#include "backend/secrets.h"
#include "backend/storage.h"

namespace {

namespace ap = account_protocol;

constexpr const char* kSecret = "fuzz-secret-7Qm2";
constexpr const char* kPlayerPassword = "player-password-9Tz";
constexpr const char* kStaffPassword = "staff-password-4Kx";
constexpr const char* kSecrets[] = {kSecret, kPlayerPassword, kStaffPassword};  // never shown
constexpr const char* kAddress = "198.51.100.7";
constexpr size_t kMaxRequests = 32;             // per input
constexpr int64_t kMaxWait = 30LL * 24 * 3600;  // one WAIT
// SQLite's memory use that makes the storage anew: queries over whole tables (the outbox, the
// bans, the ticket desk) slow down as the tables grow.
constexpr int64_t kResetAboveBytes = 512 << 10;

// VXFPS_FUZZ_TRACE=1 prints every request and its reply (to see what a saved input does).
bool Tracing() {
  static const bool trace = std::getenv("VXFPS_FUZZ_TRACE") != nullptr;
  return trace;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "request fuzzer: %s\n", what.c_str());
  std::abort();
}

struct World {
  int64_t now = 1'700'000'000;
  std::ostringstream logText;
  backend::Log log{logText, backend::LogLevel::Debug};
  std::unique_ptr<backend::Storage> storage;
  std::unique_ptr<backend::Backend> core;
  std::string playerSession, staffSession;  // of the two accounts made at start
  int64_t signedInAt = 0;                     // when they signed in
  std::string lastSession, lastId;            // of the input's latest successful sign-in
  int64_t lastSignedInAt = 0;
  std::map<std::string, int64_t> counters;  // requests sent so far on each session
  std::set<std::string> usedKeys;        // activation and reset keys the input has used with success
  bool typed[std::size(kSecrets)] = {};  // which of kSecrets an input typed outside a password field

  backend::BackendReply Post(int number, backend::Form form) {
    const ap::Request& request = *ap::FindRequest(number);
    if (!request.selectorField.empty()) form.emplace(request.selectorField, request.selectorValue);
    return core->Handle({"POST", std::string(ap::DefaultScriptName(request.script)), std::move(form), kAddress});
  }

  // A fresh storage and core with an active player and an active administrator, both signed in.
  void Reset() {
    core.reset();
    storage = backend::Storage::Open(":memory:");
    std::fill(std::begin(typed), std::end(typed), false);
    backend::BackendConfig config;
    config.secret = kSecret;
    config.gameVersion = "1.00.1.0";
    config.passwordCost = backend::MinimumCost();
    config.publicUrl = "http://127.0.0.1/";
    config.clock = [this] { return now; };
    core = std::make_unique<backend::Backend>(std::move(config), *storage, log);
    for (auto [name, password] : {std::pair{"fuzzplayer", kPlayerPassword}, std::pair{"fuzzstaff", kStaffPassword}}) {
      auto registered = Post(3, {{"name", name}, {"nick", name}, {"password", password}, {"kills", "0"},
                                 {"deaths", "0"}, {"score", "0"}, {"coins", "500"}, {"email", "none"},
                                 {"multiemail", "1"}, {"emailVerification", "1"}, {"uIP", kAddress},
                                 {"hash", ap::RequestDigest(std::string(name) + password, kSecret)}});
      if (registered.body != "success") Fail(std::string("cannot register ") + name + ": " + registered.body);
    }
    storage->SetStatus(storage->FindByName("fuzzstaff")->id, static_cast<int>(ap::UserStatus::Admin));
    if (!SignInFixtures()) Fail("cannot sign in the accounts made at start");
  }

  // Fresh sessions for the two accounts made at start; false when an input changed a password.
  bool SignInFixtures() {
    auto player = ap::ParseSignInReply(Post(2, {{"name", "fuzzplayer"}, {"password", kPlayerPassword}}).body);
    auto staff = ap::ParseSignInReply(Post(2, {{"name", "fuzzstaff"}, {"password", kStaffPassword}}).body);
    if (!player || !staff || staff->status != static_cast<int>(ap::UserStatus::Admin)) return false;
    playerSession = player->session;
    staffSession = staff->session;
    signedInAt = now;
    return true;
  }

  // Called before each input, so that every input starts from the same two accounts: the
  // player with coins to spend, his own nick name and no ban, and the administrator, both with
  // a current session. A storage that has grown, or whose accounts cannot sign in any more (an
  // input changed a password), is made anew.
  void Refresh() {
    if (sqlite3_memory_used() > kResetAboveBytes) return Reset();
    using Status = ap::UserStatus;
    for (auto [name, status] : {std::pair{"fuzzplayer", Status::NormalUser}, std::pair{"fuzzstaff", Status::Admin}}) {
      auto account = storage->FindByName(name);
      if (!account) return Reset();
      if (std::min({account->coins, account->kills, account->deaths, account->score, account->playTime}) < 0)
        Fail(std::string("an input left negative numbers on the account ") + name);
      storage->SetCoins(account->id, 100000);
      storage->SetNickName(account->id, name);
      storage->SetStatus(account->id, static_cast<int>(status));
      storage->RemoveBans(name);
    }
    bool current = now - signedInAt < core->config().sessionSeconds / 2 &&
                   storage->SessionAccount(backend::TokenHash(playerSession), now) &&
                   storage->SessionAccount(backend::TokenHash(staffSession), now);
    if (!current && !SignInFixtures()) Reset();
  }

};

World& TheWorld() {
  static World* world = [] {
    if (!backend::InitSecrets()) Fail("libsodium cannot run here");
    // Started here, before the storage would turn its memory statistics off: Refresh reads them.
    sqlite3_initialize();
    auto* w = new World;
    w->Reset();
    return w;
  }();
  return *world;
}

// The key that the newest queued e-mail carries: after "key=" (a link) or ": " (a reset key).
std::string NewestMailKey(backend::Storage& storage) {
  auto outbox = storage.Outbox();
  if (outbox.empty()) return {};
  const std::string& body = outbox.back().body;
  for (const char* marker : {"key=", "is: "}) {
    size_t at = body.find(marker);
    if (at == std::string::npos) continue;
    size_t start = at + std::string(marker).size(), end = start;
    while (end < body.size() && (std::isalnum(static_cast<unsigned char>(body[end])) || body[end] == '-')) ++end;
    return body.substr(start, end - start);
  }
  return {};
}

// The protocol entry a form is meant for, found as the core finds it.
const ap::Request* RequestOf(const std::string& script, const backend::Form& form) {
  for (const auto& request : ap::Requests()) {
    if (ap::DefaultScriptName(request.script) != script) continue;
    if (request.selectorField.empty()) return &request;
    auto selector = form.find(std::string(request.selectorField));
    if (selector != form.end() && selector->second == request.selectorValue) return &request;
  }
  return nullptr;
}

void FillPlaceholders(World& world, const std::string& script, backend::Form& form) {
  for (auto& [name, value] : form) {
    if (value == "$player") value = world.playerSession;
    else if (value == "$staff") value = world.staffSession;
    else if (value == "$mail") value = NewestMailKey(*world.storage);
    else if (value == "$session") value = world.lastSession;
    else if (value == "$id") value = world.lastId;
  }
  auto session = form.find("session");
  for (auto& [name, value] : form)
    if (value == "$counter") value = std::to_string(++world.counters[session == form.end() ? "" : session->second]);
  const ap::Request* request = RequestOf(script, form);
  if (!request) return;
  std::string input(request->digestConstant);
  for (auto field : request->digestOf) {
    auto found = form.find(std::string(field));
    if (found != form.end()) input += found->second;
  }
  for (auto& [name, value] : form)
    if (value == "$hash") value = ap::RequestDigest(input, kSecret);
}

// A secret that an input typed outside a password field may be shown back (a ticket, a name);
// from then on until the storage is made anew, that secret is not looked for.
void NoteTyped(World& world, const std::string& text) {
  for (size_t i = 0; i < std::size(kSecrets); ++i)
    if (text.find(kSecrets[i]) != std::string::npos) world.typed[i] = true;
}

void CheckNothingLeaks(const World& world, const std::string& text, const std::string& where) {
  for (size_t i = 0; i < std::size(kSecrets); ++i)
    if (!world.typed[i] && text.find(kSecrets[i]) != std::string::npos)
      Fail(where + " shows a secret or password: " + text);
}

// A reply that the client takes for a success must be one that the client can read.
void CheckClientReads(const ap::Request& request, const std::string& body, std::string_view line) {
  if (!ap::IsSuccess(request, body)) return;
  bool read = true;
  switch (request.number) {
    case 2: read = ap::ParseSignInReply(body).has_value(); break;
    case 18: read = ap::ParseLookedUpAccount(body).has_value(); break;
    case 19: read = ap::ParseGameStatistics(body).has_value(); break;
    case 21: read = ap::ParseOpenTicket(body).has_value(); break;
    default: break;
  }
  if (!read) Fail("the client cannot read the reply to \"" + std::string(line) + "\": " + body);
}

// Whether a request names an account other than the player's own, or asks for staff rights
// that the player lacks.
bool ReachesBeyond(const ap::Request& request, const backend::Form& form, const backend::Account& player) {
  auto field = [&](const char* name) {
    auto found = form.find(name);
    return found == form.end() ? std::string() : found->second;
  };
  bool staff = ap::IsStaff(static_cast<ap::UserStatus>(player.status));
  switch (request.number) {
    case 4: case 5: case 6: case 7: return field("name") != player.loginName;
    case 8: return ap::ParseInt32(field("name")) != player.id;
    case 17: return ap::ParseInt32(field("id")) != player.id;
    case 20: case 21: case 22: return field("name") != player.nickName;
    case 25: return field("name") != player.loginName || ap::ParseInt32(field("id")) != player.id;
    case 12: return !staff && field("name") != player.loginName;
    default: return request.staffOnly && !staff;
  }
}

void Run(World& world, std::string_view line) {
  size_t space = line.find(' ');
  std::string method(line.substr(0, space));
  std::string rest(space == std::string_view::npos ? "" : line.substr(space + 1));
  if (method == "WAIT") {
    world.now += std::clamp<int64_t>(ap::ParseDecimal(rest).value_or(0), 0, kMaxWait);
    return;
  }
  if (method == "ACTIVATE") {
    std::string key = rest == "$mail" ? NewestMailKey(*world.storage) : rest;
    auto reply = world.core->Activate(key);
    if (Tracing()) std::fprintf(stderr, "> ACTIVATE\n< %d %s\n", reply.status, reply.body.c_str());
    if (reply.status == 200 && !world.usedKeys.insert("activate " + key).second)
      Fail("an activation link opened twice: " + key);
    NoteTyped(world, key);
    CheckNothingLeaks(world, reply.body, "an activation reply");
    return;
  }
  size_t split = rest.find(' ');
  backend::BackendRequest request;
  request.method = method;
  request.script = rest.substr(0, split);
  request.remoteAddress = kAddress;
  if (split != std::string::npos) {
    httplib::Params fields;
    httplib::detail::parse_query_text(rest.substr(split + 1), fields);
    request.fields.insert(fields.begin(), fields.end());
  }
  FillPlaceholders(world, request.script, request.fields);
  NoteTyped(world, request.method + ' ' + request.script);
  for (const auto& [name, value] : request.fields)
    NoteTyped(world, name.find("password") == std::string::npos ? name + '=' + value : name);
  // A request on the player's session alone may only act for the player.
  const ap::Request* meant = RequestOf(request.script, request.fields);
  auto session = request.fields.find("session");
  bool playerOnly = meant && session != request.fields.end() && session->second == world.playerSession &&
                    !request.fields.count("staff") && !request.fields.count("staffpassword");
  auto player = playerOnly ? world.storage->FindByName("fuzzplayer") : std::nullopt;
  bool beyond = player && ReachesBeyond(*meant, request.fields, *player);
  ++world.now;
  backend::BackendReply reply = world.core->Handle(request);
  if (Tracing())
    std::fprintf(stderr, "> %.*s\n< %d %s\n", int(line.size()), line.data(), reply.status, reply.body.c_str());
  if (reply.status == 500) Fail("HTTP 500 for \"" + std::string(line) + "\"; log:\n" + world.logText.str());
  CheckNothingLeaks(world, reply.body, "a reply");
  if (meant) CheckClientReads(*meant, reply.body, line);
  if (meant && meant->number == 16 && ap::IsSuccess(*meant, reply.body) &&
      !world.usedKeys.insert("reset " + request.fields.find("key")->second).second)
    Fail("a reset key used twice: \"" + std::string(line) + "\"");
  if (meant && meant->needsSession && session != request.fields.end() && session->second == world.lastSession &&
      world.now - world.lastSignedInAt > world.core->config().sessionSeconds && reply.status == 200 &&
      !ap::ParseDecimal(reply.body))
    Fail("an expired session was accepted: \"" + std::string(line) + "\"");
  if (beyond && reply.status == 200 && !ap::ParseDecimal(reply.body))
    Fail("the player's session acted beyond the player: \"" + std::string(line) + "\" answered " + reply.body);
  if (auto signedIn = ap::ParseSignInReply(reply.body)) {
    world.lastSession = signedIn->session;
    world.lastId = std::to_string(signedIn->id);
    world.lastSignedInAt = world.now;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  world.logText.str("");
  world.Refresh();
  world.lastSession.clear();
  world.lastId.clear();
  world.usedKeys.clear();
  std::erase_if(world.counters, [&](const auto& entry) {
    return entry.first != world.playerSession && entry.first != world.staffSession;
  });
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t requests = 0;
  while (!input.empty() && requests++ < kMaxRequests) {
    size_t end = input.find('\n');
    Run(world, input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  CheckNothingLeaks(world, world.logText.str(), "the log");
  return 0;
}
