#include "app/StatusPanels.h"
