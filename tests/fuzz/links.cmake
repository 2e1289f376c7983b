# Makes FOLDER/NAME a symbolic link to PROGRAM (in the same folder) for each
# NAME in LINKS.
foreach(name IN LISTS LINKS)
  file(CREATE_LINK ${PROGRAM} ${FOLDER}/${name} SYMBOLIC)
endforeach()
