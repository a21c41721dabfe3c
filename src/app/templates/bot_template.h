// The bot bodies ("BotTeam1" for Delta, "BotTeam2" for Recon) and the bot parts of a match
// scene: the roster on the match object and the cover points of the map.
//
// A body is a networked object tagged "AI" on the bots' layer: a navigation agent, the agent,
// its health, animation and name tag; hit boxes for head, chest and legs; the aim target other
// bots shoot at; and the weapon with its fire point in front of the chest.
#pragma once

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/map/map_data.h"

void RegisterBotTemplates();

// Adds the bot roster to `matchObject` when the room plays with bots, and the map's cover
// points to `scene`.
void AddBotComponents(engine::Scene& scene, engine::GameObject& matchObject, const map::MapData& map);
