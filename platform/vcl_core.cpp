/*
 * Keeps the tree in which components own and delete one another, and reports control changes,
 * repaints and message pumping through optional callbacks.
 */
#include "platform/vcl_core.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Children unlink themselves as they go, so take the list first.
  auto children = std::move(components_);
  // The newest child goes first, so it can still use older siblings while it is destroyed.
  // Clearing its owner_ makes its destructor skip the unlinking below.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->owner_ = nullptr;
    delete *it;
  }
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (OnChanged) OnChanged(*this);
}

void TControl::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  if (OnChanged) OnChanged(*this);
}

void TControl::Update() {
  ++repaints_;
  if (OnRepaintNow) OnRepaintNow(*this);
}

void TApplication::ProcessMessages() {
  ++process_count_;
  if (hook_) hook_();
}

namespace {
TApplication the_application;
}
TApplication* Application = &the_application;

}  // namespace vcl
