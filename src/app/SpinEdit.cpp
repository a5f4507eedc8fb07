#include "app/SpinEdit.h"
