// The weapon customizer scene ("Customizer"): the screen's canvas (weapon list, option and
// camo lists, separate, auto-rotate, random, advertisement and leave buttons) and one weapon
// model per weapon of the customizer asset, each with its option objects and slot buttons.
#pragma once

namespace engine {
class Scene;
}

void BuildCustomizerScene(engine::Scene& scene);
