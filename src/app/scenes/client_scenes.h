// The client's build scenes: the start screen ("Init", consent panel and logo), the sign-in
// scene ("Login"), the loading scene ("LoadingScene"), the lobby ("MainMenu"), the weapon
// customizer ("Customizer"), the ranking ("Ranking"), the staff's administration scene
// ("AdminPanel"), the class screen ("ClassCustomizer"), and every map scene of the catalogue; and
// the build list: the fixed scenes, then the catalogue's maps in its order.
#pragma once

#include "platform/engine/scene.h"

// Registers every build scene and sets the build list. Call with the scenes' device current.
// Returns false (logged) when a map scene of the catalogue could not be read; the others are
// registered all the same.
bool RegisterClientScenes(engine::SceneManager& scenes);

// The builders, one per scene.
void BuildStartScene(engine::Scene& scene);
void BuildLoadingScene(engine::Scene& scene);
void BuildLoginScene(engine::Scene& scene);
void BuildRankingScene(engine::Scene& scene);
void BuildAdminPanelScene(engine::Scene& scene);
void BuildClassCustomizerScene(engine::Scene& scene);
void BuildMainMenuScene(engine::Scene& scene);
// A titled, empty screen for a scene that a later screen replaces.
void BuildPlaceholderScene(engine::Scene& scene);
