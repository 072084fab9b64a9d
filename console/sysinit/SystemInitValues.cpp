/*
 * Hands callers one shared set of values, built on first use.
 */
#include "console/sysinit/SystemInitValues.h"

SystemInitValues& SystemInit()
{
    static SystemInitValues values;
    return values;
}
