// The dispatcher's frame pass over 10,000 driven components and a whole device frame of 1,000
// objects with a behaviour each. Allocations are counted by a replaced global operator new and
// reported per iteration (a pass, or a frame): the dispatcher's pass must not allocate. Both
// benchmarks report the same counters, so that every output format (csv too) can show them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/update_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/scene.h"

namespace {
std::atomic<std::uint64_t> allocations{0};
}

// GCC pairs the inlined malloc/free of these replacements with the operators and warns
// wrongly about a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Driven : vx_DrivenBehaviour {
  float value = 0;
  void OnUpdate() override { value += 1.0f; }
};

struct Plain : engine::Behaviour {
  float value = 0;
  void Update() override { value += 1.0f; }
};

void DispatcherFramePass(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  engine::Device device;
  engine::DeviceScope scope(device);
  auto& manager = engine::GameObject::Create("UpdateManager").AddComponent<vx_UpdateManager>();
  for (int i = 0; i < count; ++i) engine::GameObject::Create("driven").AddComponent<Driven>();
  device.Step(0.02f);  // starts the dispatcher
  const std::uint64_t before = allocations.load();
  for (auto _ : state) manager.Update();
  state.counters["allocs_per_iteration"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
  state.counters["ns_per_item"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DispatcherFramePass)->Arg(10000);

void DeviceFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  engine::Device device;
  engine::DeviceScope scope(device);
  for (int i = 0; i < count; ++i) engine::GameObject::Create("object").AddComponent<Plain>();
  device.Step(0.02f);
  const std::uint64_t before = allocations.load();
  // One frame of 1/60 s: a physics step in most frames, updates, routines, late updates.
  for (auto _ : state) device.Step(1.0f / 60.0f);
  state.counters["allocs_per_iteration"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
  state.counters["ns_per_item"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DeviceFrame)->Arg(1000);

}  // namespace
