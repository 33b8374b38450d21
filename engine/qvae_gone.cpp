/*
 * Holds the single process-wide observer slot, empty until one is installed.
 */
#include "engine/qvae_gone.h"

std::atomic<QVAE_GoneObserver> g_qvaeGoneObserver{nullptr};

MVoid QVAE_SetGoneObserver(QVAE_GoneObserver observer) {
  g_qvaeGoneObserver.store(observer, std::memory_order_release);
}
