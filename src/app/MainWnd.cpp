#include "app/MainWnd.h"
