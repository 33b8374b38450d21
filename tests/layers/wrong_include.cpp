// Not compiled: the layers_probe test checks this file as a file of the codec library, which may
// not use the engine, so the layer check must fail on it.
#include "engine/qvae_engine.h"
