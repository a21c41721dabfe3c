// The shop's widgets: the weapon list (one row per entry with its name, class, price or owned
// mark, level lock, preview and buy buttons), the preview panel with its four bars and buy
// button, the confirmation window, the not-enough-coins window, the loading mark and the
// purchase notice. The screen shows what the shop manager holds and sends presses to it.
#pragma once

#include <array>
#include <vector>

#include "economy/shop_manager.h"
#include "platform/engine/component.h"
#include "platform/engine/ui.h"

class vx_ShopScreen : public engine::Behaviour {
 public:
  engine::Handle<vx_ShopManager> Shop;
  engine::Handle<engine::Transform> ListPanel;
  engine::Handle<engine::GameObject> PreviewPanel, BuyPreviewButton, BuyWindow, NoCoinsWindow, LoadingUI,
      PurchaseAnimationUI;
  engine::Handle<engine::Text> PreviewNameText, PreviewPriceText, BuyNameText, BuyPriceText, MessageText;
  std::array<engine::Handle<engine::Text>, 4> PreviewBars;

  void Update() override;
  // The rows as shown now, in list order.
  const std::vector<engine::Handle<engine::GameObject>>& Rows() const { return rows_; }

 private:
  void BuildRows(vx_ShopManager& shop);
  int shownVersion_ = -1;
  std::vector<engine::Handle<engine::GameObject>> rows_;
};

// The shop's widgets under `parent` (a window that may be hidden), and its manager on
// `managerHost` (an object that stays active, so that the shop's list is ready before the
// window first opens).
vx_ShopScreen& BuildShopScreen(engine::GameObject& parent, engine::GameObject& managerHost);
