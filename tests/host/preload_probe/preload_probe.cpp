// A library for the preload tests: it counts how often its static
// constructor ran and remembers the thread it ran on.
#include <pthread.h>

#include <atomic>

namespace {

std::atomic<int> constructions{0};
pthread_t constructedOn{};

struct Constructor {
  Constructor() {
    constructedOn = pthread_self();
    constructions.fetch_add(1);
  }
} constructor;

}  // namespace

extern "C" __attribute__((visibility("default"))) int preload_probe_constructions() { return constructions.load(); }

extern "C" __attribute__((visibility("default"))) bool preload_probe_constructed_on_calling_thread() {
  return pthread_equal(constructedOn, pthread_self()) != 0;
}
