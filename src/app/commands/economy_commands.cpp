/*
 * Operates the shop and class screens from the command line. Each subcommand signs in through
 * RunSignedIn, creates the screen as a component on the signed-in device, steps it until it can be
 * read, then prints its state or presses its controls. Parsed options live in shared values that
 * the callbacks read once parsing is done. The work reports an exit code, and a nonzero one is
 * thrown as CLI::RuntimeError after the session has ended.
 */
#include "app/commands/economy_commands.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>

#include "accounts/database.h"
#include "app/commands/command_session.h"
#include "economy/class_customize.h"
#include "economy/class_manager.h"
#include "economy/shop_manager.h"
#include "economy/skin_data.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"

namespace {

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A weapon named by its catalogue id or its name (case ignored).
std::optional<int> WeaponByIdOrName(const std::string& text) {
  const vx_GameData& game = vx_GameData::LoadedOrDefaults();
  // Text made only of digits is taken as an id and never tried as a name. The id is an index into
  // AllWeapons, so with 10 weapons "9" is the last one and "10" gives nothing.
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  if (digits) {
    const long id = std::stol(text);
    if (id < static_cast<long>(game.AllWeapons.size())) return static_cast<int>(id);
    return std::nullopt;
  }
  // When names differ only in case, the one with the lowest id wins.
  for (size_t i = 0; i < game.AllWeapons.size(); ++i)
    if (Lower(game.AllWeapons[i].Name) == Lower(text)) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<PlayerClass> ClassByName(const std::string& text) {
  for (PlayerClass c : {PlayerClass::Assault, PlayerClass::Recon, PlayerClass::Support, PlayerClass::Engineer})
    if (Lower(ToString(c)) == Lower(text)) return c;
  return std::nullopt;
}

// Reads the signed-in user on each call rather than keeping a copy, so a call after a purchase
// prints the balance held then. Without a store or a user it gives 0.
int Coins() {
  const vx_DataBase* store = vx_DataBase::Instance();
  return store && store->LocalUser ? store->LocalUser->Coins : 0;
}

// The component needs device steps before it reports ready. Null means it did not do so within 10
// s of real time, and callers must check for that.
vx_ShopManager* OpenShop(const StepDevice& step) {
  auto& shop = engine::GameObject::Create("Shop").AddComponent<vx_ShopManager>();
  if (!step([&] { return shop.Ready(); }, 10)) return nullptr;
  return &shop;
}

vx_ClassCustomize& OpenClassScreen(const StepDevice& step) {
  auto& screen = engine::GameObject::Create("ClassCustomizer").AddComponent<vx_ClassCustomize>();
  int frames = 0;
  // The condition is tested before each step, so the counter reads 1, 2, 3 and the wait ends after
  // two steps. That gives the new component two frames before its state is read or changed.
  step([&] { return ++frames > 2; }, 5);
  return screen;
}

void PrintShop(const vx_ShopManager& shop) {
  std::cout << "Coins: " << Coins() << "\n";
  for (const vx_ShopItemUI& entry : shop.Entries) {
    std::string state = entry.isOwned ? "OWNED" : entry.PriceText;
    // The level lock is added to either state, so its text can follow a price or the owned mark.
    if (entry.LevelLock) state += "  " + entry.LevelLockText;
    std::cout << "  " << entry.ID << "  " << entry.NameText << "  [" << entry.ClassText << "]  " << state << "\n";
  }
}

// Indexed by slot number, so the order must match the slots that WeaponId and ShowList take. The
// names also form the option names of "loadout set".
const char* kSlotNames[vx_ClassCustomize::kSlots] = {"primary", "secondary", "knife", "grenade"};

void PrintLoadout(vx_ClassCustomize& screen) {
  const vx_ClassManager& manager = vx_ClassManager::Instance();
  const vx_GameData& game = vx_GameData::LoadedOrDefaults();
  const SkinData* skins = SkinData::Instance();
  std::cout << "Next spawn: " << ToString(manager.m_Class) << ", kit " << manager.ClassKit << "\n";
  for (PlayerClass c : {PlayerClass::Assault, PlayerClass::Recon, PlayerClass::Support, PlayerClass::Engineer}) {
    std::cout << "  " << ToString(c) << ":";
    for (int slot = 0; slot < vx_ClassCustomize::kSlots; ++slot) {
      const int id = manager.WeaponId(c, slot);
      // A stored id outside the catalogue prints as "?" with its number: id 40 among 12 weapons
      // gives "? (40)".
      const std::string name = id >= 0 && id < static_cast<int>(game.AllWeapons.size()) ? game.AllWeapons[id].Name : "?";
      std::cout << " " << kSlotNames[slot] << " " << name << " (" << id << ")";
    }
    // The skins are indexed by the numeric value of the class.
    const int skin = screen.m_skins[static_cast<size_t>(c)];
    const SkinInfo* info = skins ? skins->GetSkin(skin) : nullptr;
    std::cout << ", skin " << (info ? info->Name : "?") << " (" << skin << ")\n";
  }
}

// What "loadout set" was asked to change. An empty string or an unset optional leaves that part
// alone; the optionals keep a kit or skin id of 0 distinct from no choice.
struct LoadoutChoice {
  std::string playerClass;
  std::string weapons[vx_ClassCustomize::kSlots];
  std::optional<int> kit, skin;
};

// Applies the choices through the class screen, as a player would press them; the error says
// which choice was refused.
std::string ApplyLoadout(vx_ClassCustomize& screen, const LoadoutChoice& choice) {
  // The class goes first because the weapon lists below belong to the screen's current class;
  // without this choice they apply to the stored one.
  if (!choice.playerClass.empty()) {
    auto chosen = ClassByName(choice.playerClass);
    if (!chosen) return "no class named '" + choice.playerClass + "' (Assault, Recon, Support, Engineer)";
    screen.ChangeClass(*chosen);
  }
  // Slots are handled in order and the first refusal returns, leaving earlier presses in force. If
  // the primary is accepted and the knife refused, the primary stays changed while the grenade,
  // kit and skin are not tried.
  for (int slot = 0; slot < vx_ClassCustomize::kSlots; ++slot) {
    const std::string& wanted = choice.weapons[slot];
    if (wanted.empty()) continue;
    auto id = WeaponByIdOrName(wanted);
    if (!id) return "no weapon '" + wanted + "' in the catalogue";
    // Opens the list for this slot, so the search must come after it. A catalogue weapon absent
    // from the list is one this class can't carry there.
    screen.ShowList(slot);
    auto entry = std::find_if(screen.PanelWeaponList.begin(), screen.PanelWeaponList.end(),
                              [&](const vx_ClassInfoUI& e) { return e.ID == *id; });
    if (entry == screen.PanelWeaponList.end())
      return "the " + std::string(ToString(screen.m_Class)) + " class can't carry " + wanted + " as its " + kSlotNames[slot];
    // An entry can be listed yet locked. Its level text gives the reason when there is one;
    // otherwise the weapon has to be bought.
    if (!entry->selectable)
      return entry->NameText + " is locked" + (entry->LevelLockText.empty() ? std::string(": buy it in the shop first")
                                                                              : " (" + entry->LevelLockText + ")");
    screen.Press(*entry);
  }
  if (choice.kit) screen.ChangeKit(*choice.kit);
  if (choice.skin) {
    const SkinData* skins = SkinData::Instance();
    const SkinInfo* skin = skins ? skins->GetSkin(*choice.skin) : nullptr;
    if (!skin) return "no skin " + std::to_string(*choice.skin);
    if (!SkinData::IsUnlocked(*skin)) return "skin " + skin->Name + " is locked: watch its advertisement on the class screen";
    screen.ShowSkins();
    // OnSelectSkin expects the button that was pressed, so one is filled in here with the skin's
    // id and data.
    CamoButton button;
    button.ID = skin->ID;
    button.info = *skin;
    screen.OnSelectSkin(skin->ID, true, button);
  }
  return {};
}

}  // namespace

void AddEconomyCommands(CLI::App& app) {
  // Shared pointers, because the options write to these strings and the callbacks read them after
  // this function has returned. The callbacks capture copies, which keep the strings alive. The
  // subcommands can share them because only one runs per command line.
  auto backendUrl = std::make_shared<std::string>();
  auto name = std::make_shared<std::string>();

  CLI::App* shop = app.add_subcommand("shop", "The shop: list the weapons for sale, or buy one with the account's coins");
  shop->require_subcommand(1);
  CLI::App* list = shop->add_subcommand("list", "List the weapons with their price, owned mark and level lock, and the coins");
  AddBackendOption(*list, *backendUrl);
  list->add_option("--name", *name, "Sign-in name (default: the one remembered on this device, else prompted)");
  list->callback([=] {
    const int code = RunSignedIn(*backendUrl, *name, [](const StepDevice& step) {
      vx_ShopManager* screen = OpenShop(step);
      if (!screen) {
        std::cerr << "vxfps: the shop can't open: the game catalogue is not available\n";
        return 1;
      }
      PrintShop(*screen);
      return 0;
    });
    // Thrown only after RunSignedIn has returned, so the session is already closed; the exception
    // carries the code out as the exit status.
    if (code != 0) throw CLI::RuntimeError(code);
  });

  auto weapon = std::make_shared<std::string>();
  CLI::App* buy = shop->add_subcommand("buy", "Buy a weapon (by catalogue id or name); exit 1 when refused");
  AddBackendOption(*buy, *backendUrl);
  buy->add_option("--name", *name, "Sign-in name (default: the one remembered on this device, else prompted)");
  buy->add_option("weapon", *weapon, "The weapon: its id (see 'vxfps shop list') or its name")->required();
  buy->callback([=] {
    const int code = RunSignedIn(*backendUrl, *name, [weapon](const StepDevice& step) {
      vx_ShopManager* screen = OpenShop(step);
      auto id = WeaponByIdOrName(*weapon);
      // A null entry covers three cases with one message: the shop did not open, the weapon is
      // unknown, or it is in the catalogue but not in the shop.
      const vx_ShopItemUI* entry = screen && id ? screen->EntryOf(*id) : nullptr;
      if (!entry) {
        std::cerr << "vxfps: '" << *weapon << "' is not for sale (see 'vxfps shop list')\n";
        return 1;
      }
      // Tested before the level lock, and a success: repeating a purchase exits 0 and spends
      // nothing.
      if (entry->isOwned) {
        std::cout << entry->NameText << " is yours already.\n";
        return 0;
      }
      if (entry->LevelLock) {
        std::cerr << "vxfps: " << entry->NameText << " is locked: " << entry->LevelLockText << "\n";
        return 1;
      }
      // Buying takes two presses. This one picks the entry and may raise the no-coins window;
      // BuyCurrent then confirms, and must not be reached when that window is up.
      screen->OnBuy(*entry);
      if (screen->NoCoinsWindow) {
        std::cerr << "vxfps: not enough coins: " << entry->NameText << " costs " << entry->Info.Price << ", you have "
                  << Coins() << "\n";
        return 1;
      }
      screen->BuyCurrent();
      // The screen stays busy while the purchase is under way, so its message and the coins are
      // read only after this wait.
      if (!step([&] { return !screen->bussy; }, 30)) {
        std::cerr << "vxfps: the backend did not answer the purchase\n";
        return 1;
      }
      // The outcome is known only from the exact message text, so a change to that wording in the
      // shop screen must be made here too.
      const bool bought = screen->LastMessage == "Purchase successfully";
      (bought ? std::cout : std::cerr) << (bought ? "" : "vxfps: ") << screen->LastMessage << ": " << entry->NameText
                                       << ", coins left " << Coins() << "\n";
      return bought ? 0 : 1;
    });
    if (code != 0) throw CLI::RuntimeError(code);
  });

  CLI::App* loadout = app.add_subcommand("loadout", "The class screen: the class for the next spawn, each class's weapons, the kit and skins");
  loadout->require_subcommand(1);
  CLI::App* show = loadout->add_subcommand("show", "Show the class for the next spawn and every class's weapons and skin");
  AddBackendOption(*show, *backendUrl);
  show->add_option("--name", *name, "Sign-in name (default: the one remembered on this device, else prompted)");
  show->callback([=] {
    const int code = RunSignedIn(*backendUrl, *name, [](const StepDevice& step) {
      PrintLoadout(OpenClassScreen(step));
      return 0;
    });
    if (code != 0) throw CLI::RuntimeError(code);
  });

  // Shared for the same reason as the strings above: the options below hold references to its
  // fields until the callback runs.
  auto choice = std::make_shared<LoadoutChoice>();
  CLI::App* set = loadout->add_subcommand(
      "set", "Change the loadout (each choice is stored at once, locked weapons and skins are refused; exit 1 then)");
  AddBackendOption(*set, *backendUrl);
  set->add_option("--name", *name, "Sign-in name (default: the one remembered on this device, else prompted)");
  set->add_option("--class", choice->playerClass, "The class for the next spawn, whose weapons the other options set: "
                                                  "Assault, Recon, Support or Engineer (default: the stored one)");
  // Slot 0 becomes --primary and writes to weapons[0], and so on through --grenade.
  for (int slot = 0; slot < vx_ClassCustomize::kSlots; ++slot)
    set->add_option(std::string("--") + kSlotNames[slot], choice->weapons[slot],
                    std::string("The class's ") + kSlotNames[slot] + " weapon (id or name)");
  set->add_option("--kit", choice->kit, "The supply kit id");
  set->add_option("--skin", choice->skin, "The class's skin id (an unlocked one)");
  set->callback([=] {
    const int code = RunSignedIn(*backendUrl, *name, [choice](const StepDevice& step) {
      vx_ClassCustomize& screen = OpenClassScreen(step);
      const std::string refused = ApplyLoadout(screen, *choice);
      // Printed even after a refusal, since choices applied before it remain in force and the user
      // should see the resulting loadout.
      PrintLoadout(screen);
      if (!refused.empty()) {
        std::cerr << "vxfps: " << refused << "\n";
        return 1;
      }
      return 0;
    });
    if (code != 0) throw CLI::RuntimeError(code);
  });
}
