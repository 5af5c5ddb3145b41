/* Entry points that take any arguments and do nothing. They are C, with unprototyped
 * parameter lists, because hosts call them through pointers of many types. */
#include "wsread/wsread.h"

void SODummy() {}
void VwStreamClose() {}
void VwStreamReadRecord() {}
void VwGetSectionDataFunc() {}
void VwSetSectionDataFunc() {}
int32_t VwDoSpecial() { return 0; }
