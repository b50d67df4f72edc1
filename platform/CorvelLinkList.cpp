#include "platform/CorvelLinkList.h"

// The lists are templates over their links; this unit only checks that every
// list builds.
template class CorvelLinkChain<CCorvelSingleLinkObject, &CCorvelSingleLinkObject::next>;
template class CorvelLinkChain<CCvVerticalSingleLinkObject, &CCvVerticalSingleLinkObject::verticalNext>;
