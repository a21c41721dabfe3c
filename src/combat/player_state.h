// The movement state of a player; its integer value travels in the player's state stream.
#pragma once

enum class PlayerState : int { Idle = 0, Walking = 1, Running = 2, Crouching = 3, Jumping = 4, Climbing = 5 };
