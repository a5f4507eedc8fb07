#include "app/ColorSwatch.h"
