#include "colour/NodeSampling.h"
