/* Added to the default layout (INSERT), not replacing it: drops the GNU name indexes of split
   debug info. */
SECTIONS {
  /DISCARD/ : { *(.debug_gnu_pubnames) *(.debug_gnu_pubtypes) }
}
INSERT AFTER .bss;
