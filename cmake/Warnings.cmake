# Warnings and sanitizers apply to our own targets only, never to the libraries we link.
add_library(trovela_warnings INTERFACE)
add_library(trovela::warnings ALIAS trovela_warnings)
target_compile_options(trovela_warnings INTERFACE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)

if(TROVELA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
