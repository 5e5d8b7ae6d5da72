#pragma once

// Connects the expression built-ins to this layer's tables: "constant" to the global values,
// "localize" to the localized texts, "image", "sound" and "track" to the asset registries. The
// program's start-up calls it; until then the built-ins give their harmless defaults.
void InstallDataServices();
