/*
 * Numbers objects from 1 upwards and clears their shared life block on destruction.
 */
#include "platform/engine/object.h"

#include <atomic>

namespace engine {

static std::atomic<int> nextInstanceId{1};

Object::Object() : life_(std::make_shared<LifeBlock>(LifeBlock{this})), instanceId_(nextInstanceId++) {}

Object::~Object() { life_->object = nullptr; }

}  // namespace engine
