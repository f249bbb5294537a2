#include "entrylist/entry_list.h"
