#include "app/PictureView.h"
