/*
 * Runs a support form against the account backend: it looks up the signed-in account's ticket,
 * sends a new one and closes an answered one. Sign-in lifts the cover and starts the lookup, whose
 * result decides whether the reply window is shown and holds the ticket id that closing later
 * sends. The three requests share one busy flag, raised before the request goes out and lowered
 * once its answer is handled, and sending or closing is refused while it is up. Sliding the window
 * in and out runs apart from all this.
 */
#include "accounts/user_support.h"

#include <algorithm>

#include "accounts/backend_request.h"
#include "accounts/protocol/protocol.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

using engine::Debug;

namespace {
void SetActive(const engine::Handle<engine::GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}
void SetInteractable(const engine::Handle<engine::Button>& button, bool interactable) {
  if (button) button->interactable = interactable;
}
void SetText(const engine::Handle<engine::Text>& text, const std::string& value) {
  if (text) text->text = value;
}
// A missing field reads as empty text, which fails the length test and keeps the submit button
// off.
std::string InputText(const engine::Handle<engine::InputField>& input) { return input ? input->text() : std::string(); }
}  // namespace

void vx_UserSupport::Awake() {
  // OnEnable subscribes only when this handle is set, so the lookup belongs here.
  if (!LoginPro) LoginPro = engine::FindObjectOfType<vx_LoginPro>(true);
  if (!DataBase) DataBase = vx_DataBase::Instance();
  SetActive(LoginBlock, true);
  SetActive(ReplyWindow, false);
  SetActive(Loading, false);
  SetInteractable(SummitButton, false);
  SetInteractable(CloseButton, false);
}

void vx_UserSupport::OnEnable() {
  if (LoginPro) LoginPro->OnLogin.Subscribe(this, [this] { OnLogin(); });
}

void vx_UserSupport::OnDisable() {
  // The subscribed callback captures this object, so it must not outlive the object's active time.
  if (LoginPro) LoginPro->OnLogin.Unsubscribe(this);
}

void vx_UserSupport::OnLogin() {
  if (!DataBase) DataBase = vx_DataBase::Instance();
  SetActive(LoginBlock, false);
  StartCoroutine(CheckTickets());
}

void vx_UserSupport::Begin() {
  SetActive(Loading, true);
  SetInteractable(SummitButton, false);
  sending = true;
}

void vx_UserSupport::End() {
  sending = false;
  SetActive(Loading, false);
  // Must come after the flag is lowered: CheckTexts keeps the button off while `sending` is true.
  CheckTexts();
}

engine::Routine vx_UserSupport::CheckTickets() {
  // Leaves before Begin, since an exit after it would have to call End to lower the busy flag.
  if (!DataBase || !DataBase->LocalUser || !DataBase->Data) co_return;
  Begin();
  auto request = SendBackendRequest(*DataBase->Data, 21, {{"name", DataBase->LocalUser->NickName}}, DataBase->Auth());
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else {
    auto fields = account_protocol::Split(request->text(), '|');
    if (fields[0].find("reply") != std::string::npos && fields.size() >= 4) {
      SetText(MessageText, fields[1]);
      // An empty third field means staff have not answered: "reply|My message||7" shows the
      // waiting text, keeps closing disabled and stores id 7.
      const bool answered = !fields[2].empty();
      SetText(ReplyText, answered ? fields[2] : kAwaitingReply);
      SetInteractable(CloseButton, answered);
      PendingReplyID = account_protocol::ParseInt32(fields[3]).value_or(0);
      SetActive(ReplyWindow, true);
    }
  }
  End();
}

void vx_UserSupport::CheckTexts() {
  // Both minimums are inclusive: a title of 3 characters passes, a message of 13 does not.
  const bool ready = account_protocol::CharacterCount(InputText(TitleInput)) >= kMinTitleLength &&
                     account_protocol::CharacterCount(InputText(ContentInput)) >= kMinMessageLength;
  SetInteractable(SummitButton, ready && !sending);
}

void vx_UserSupport::Send() {
  if (sending || !DataBase || !DataBase->isLogged() || DataBase->isGuest() || !DataBase->LocalUser) return;
  const std::string title = InputText(TitleInput), content = InputText(ContentInput);
  if (title.empty() || content.empty()) return;
  StartCoroutine(SummitTicket(title, content));
}

// The texts are taken by value because the routine outlives Send's locals and still needs
// `content` after the wait.
engine::Routine vx_UserSupport::SummitTicket(std::string title, std::string content) {
  if (!DataBase->Data) co_return;
  Begin();
  auto request = SendBackendRequest(*DataBase->Data, 20,
                                    {{"name", DataBase->LocalUser->NickName}, {"title", title}, {"content", content}},
                                    DataBase->Auth());
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(20, request->text())) {
    if (LoginPro) LoginPro->SetLogText("Summited!");
    SetText(MessageText, content);
    SetText(ReplyText, kAwaitingReply);
    SetInteractable(CloseButton, false);
    SetActive(ReplyWindow, true);
  } else {
    Debug::LogWarning(request->text());
  }
  End();
}

void vx_UserSupport::CloseTicket() {
  SetInteractable(CloseButton, false);
  if (sending || !DataBase || !DataBase->LocalUser) return;
  StartCoroutine(CloseTicketIE());
}

engine::Routine vx_UserSupport::CloseTicketIE() {
  if (!DataBase->Data) co_return;
  Begin();
  auto request = SendBackendRequest(*DataBase->Data, 22,
                                    {{"name", DataBase->LocalUser->NickName}, {"id", std::to_string(PendingReplyID)}},
                                    DataBase->Auth());
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
  } else if (IsBackendSuccess(22, request->text())) {
    if (LoginPro) LoginPro->SetLogText("Close ticket!");
    SetActive(ReplyWindow, false);
  } else {
    Debug::LogWarning(request->text());
  }
  End();
}

void vx_UserSupport::Show() {
  ShowWindow = !ShowWindow;
  // Two slides running at once would pull the position in opposite directions; the new one carries
  // on from wherever the old one stopped.
  if (slide_) StopCoroutine(slide_);
  slide_ = StartCoroutine(ShowWindowIE(ShowWindow));
}

engine::Routine vx_UserSupport::ShowWindowIE(bool show) {
  const float target = show ? WindowSize : 0.0f;
  while (windowPosition != target) {
    const float step = ShowSpeed * 10.0f * engine::Time::deltaTime();
    // Clamping lands exactly on the target, which the loop's float comparison needs to end. With
    // the default speed a 0.016 s frame moves 16 units, so opening goes 16, 32 and so on to 128,
    // then 141.
    windowPosition = windowPosition < target ? std::min(target, windowPosition + step) : std::max(target, windowPosition - step);
    co_await engine::NextFrame();
  }
}
