// The page hooks: BOP, EOP and EOJ of the prolog, each wrapped in a
// procedure of the same name that calls the hook when userdict has it.
//   BOP  the bop-hook gets the count of pages begun, which lives in global
//        VM, so that the restore after each page of -v leaves it alone
//   EOP  the page's own graphics state is ended first (the grestore of the
//        prolog's EOP, which a gsave then gives back to it), so that the
//        eop-hook draws in the default coordinates, before the showpage
//   EOJ  the end-hook runs before the job's restore
#include "special/hooks.h"

#include "postscript/textout.h"

namespace tavrek {

void sendhooks() {
    static const char* const lines[] = {
        "/HookN systemdict /setglobal known {",
        "currentglobal true setglobal 1 array exch setglobal",
        "} { 1 array } ifelse def HookN 0 0 put",
        "/BOP0 /BOP load bdf /EOP0 /EOP load bdf /EOJ0 /EOJ load bdf",
        "/BOP { userdict /bop-hook known { HookN 0 get bop-hook pop } if",
        "HookN 0 2 copy get 1 add put BOP0 } bdf",
        "/EOP { grestore userdict /eop-hook known { eop-hook } if",
        "gsave EOP0 } bdf",
        "/EOJ { userdict /end-hook known { end-hook } if EOJ0 } bdf",
        "userdict /start-hook known { start-hook } if",
    };
    textmode = false;
    if (outcol != 0) textchr('\n');
    for (const char* line : lines) {
        psstr(line);
        textchr('\n');
    }
}

}  // namespace tavrek
