#include "entrylist/format_size.h"
