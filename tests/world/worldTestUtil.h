// Helpers shared by the world tests: hashing and saving the world arrays.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "hmMap.h"
#include "hmNoise.h"
#include "hmRandom.h"

inline uint64_t fnv1a(const void* data, size_t bytes, uint64_t h = 1469598103934665603ull) {
  const uint8_t* p = (const uint8_t*)data;
  for (size_t i = 0; i < bytes; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Hash of every world array that generation, erosion and water touch.
inline uint64_t world_hash() {
  uint64_t h = fnv1a(hm_height, sizeof(hm_height));
  h = fnv1a(hm_target_height, sizeof(hm_target_height), h);
  h = fnv1a(hm_water, sizeof(hm_water), h);
  h = fnv1a(hm_water_prev, sizeof(hm_water_prev), h);
  h = fnv1a(hm_layers, sizeof(hm_layers), h);
  h = fnv1a(hm_surface, sizeof(hm_surface), h);
  return h;
}

// A full copy of the world state (arrays, noise tables, generator state).
struct WorldSnapshot {
  float height[HMAP_CELLS], target[HMAP_CELLS], depth[HMAP_CELLS];
  WaterCell water[HMAP_CELLS], water_prev[HMAP_CELLS];
  LayerColumn layers[HMAP_CELLS];
  SurfaceCell surface[HMAP_CELLS];
  uint8_t perm[NOISE_PERM_SIZE];
  float points[NOISE_POINT_COUNT * 2];
  uint64_t rnd;

  void save() {
    memcpy(height, hm_height, sizeof(height));
    memcpy(target, hm_target_height, sizeof(target));
    memcpy(depth, hm_water_depth, sizeof(depth));
    memcpy(water, hm_water, sizeof(water));
    memcpy(water_prev, hm_water_prev, sizeof(water_prev));
    memcpy(layers, hm_layers, sizeof(layers));
    memcpy(surface, hm_surface, sizeof(surface));
    memcpy(perm, noise_perm, sizeof(perm));
    memcpy(points, noise_points, sizeof(points));
    rnd = rnd_state;
  }
  void restore() const {
    memcpy(hm_height, height, sizeof(height));
    memcpy(hm_target_height, target, sizeof(target));
    memcpy(hm_water_depth, depth, sizeof(depth));
    memcpy(hm_water, water, sizeof(water));
    memcpy(hm_water_prev, water_prev, sizeof(water_prev));
    memcpy(hm_layers, layers, sizeof(layers));
    memcpy(hm_surface, surface, sizeof(surface));
    memcpy(noise_perm, perm, sizeof(perm));
    memcpy(noise_points, points, sizeof(points));
    rnd_state = rnd;
  }
};

inline std::unique_ptr<WorldSnapshot> snapshot_world() {
  auto s = std::make_unique<WorldSnapshot>();
  s->save();
  return s;
}

// Generates the world of a seed quietly (its log lines are swallowed).
void make_world(uint64_t seed);
