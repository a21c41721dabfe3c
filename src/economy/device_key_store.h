// The current device's key-value store for the loadout keys.
#pragma once

#include "economy/key_store.h"

vx_IntKeyStore& DeviceKeyStore();
