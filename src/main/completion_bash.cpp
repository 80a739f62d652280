// The bash completion script: the shared tables and a scan of the command line.
#include "main/completion_script.hpp"

namespace trovela {

namespace {

// The scan: the words before the cursor decide the subcommand (or the flavor of the
// shortcut) and which options chose the configuration; the word at the cursor is an
// option, an option's value, or a command's other word.
constexpr std::string_view kBashLogic = R"sh(
# Adds the words after $1 that begin with $1.
_trovela_add_matching() {
    local cur=$1 word
    shift
    for word in "$@"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
}

# Adds what a value of kind $1 may be, beginning with $2; the rest are the -c/-C options.
_trovela_complete_value() {
    local kind=$1 cur=$2 name
    shift 2
    case $kind in
        file)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
            ;;
        directory)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
            ;;
        flavor)
            # Offered as the shell reads it back, so that a name with blanks, quotes or $(...)
            # lands on the command line as one plain word, never as code.
            while IFS= read -r name; do
                printf -v name '%q' "$name"
                [[ $name == "$cur"* ]] && COMPREPLY+=("$name")
            done < <(_trovela_flavor_names "$@")
            ;;
        command)
            _trovela_add_matching "$cur" $_trovela_commands
            ;;
        choices\ *)
            _trovela_add_matching "$cur" ${kind#choices }
            ;;
    esac
}

_trovela() {
    local cur=${COMP_WORDS[COMP_CWORD]} word kind value step command='' after_flavor=0 i=1
    local -a config=()
    COMPREPLY=()
    while (( i < COMP_CWORD )); do
        word=${COMP_WORDS[i]}
        kind=$(_trovela_value_of "$command" "$word")
        if [[ -n $kind ]]; then
            # bash splits --config=FILE into "--config", "=" and "FILE".
            step=1
            [[ ${COMP_WORDS[i+1]} == = ]] && step=2
            if (( i + step == COMP_CWORD )); then
                _trovela_complete_value "$kind" "$cur" "${config[@]}"
                return 0
            fi
            if [[ -z $command ]] && _trovela_chooses_config "$word"; then
                value=${COMP_WORDS[i+step]}
                [[ $value == "~/"* ]] && value=$HOME/${value#"~/"}
                config+=("$word" "$value")
            fi
            (( i += step + 1 ))
            continue
        fi
        if [[ $word != -* && -z $command && $after_flavor == 0 ]]; then
            if [[ " $_trovela_commands " == *" $word "* ]]; then
                command=$word
            else
                after_flavor=1
            fi
        fi
        (( i += 1 ))
    done
    if [[ $cur == = ]]; then
        cur=''
    fi
    if [[ $cur == -* ]]; then
        _trovela_add_matching "$cur" $(_trovela_options "$command")
    elif [[ -n $command ]]; then
        _trovela_complete_value "$(_trovela_positional "$command")" "$cur" "${config[@]}"
    elif (( ! after_flavor )); then
        _trovela_add_matching "$cur" $_trovela_commands
        _trovela_complete_value flavor "$cur" "${config[@]}"
    fi
    return 0
}

complete -F _trovela trovela
)sh";

}  // namespace

// The returned script is the shared tables followed by the scan. The scan calls _trovela_value_of,
// _trovela_options, _trovela_positional, _trovela_chooses_config and _trovela_flavor_names and
// reads $_trovela_commands without defining any of them, so it works only with the tables text in
// front of it. A lone "=" at the cursor, left by bash splitting --config=, is taken as an empty
// word.
std::string bash_completion_script()
{
    // Suppose the line is `trovela -C ~/proj f` with the cursor on f, and -C takes a value that
    // chooses the configuration. The scan then records config=(-C $HOME/proj), skips two words and
    // finds no command or flavor. It offers both the subcommands and the flavors beginning with f,
    // reading the flavors under that -C and %q-quoting each one. After a flavor word, only options
    // are completed, because after_flavor shuts off both lists.
    return "# bash completion for trovela, written by `trovela completions bash`.\n"
           "# Install: save it as ~/.local/share/bash-completion/completions/trovela, or\n"
           "# add `source <(trovela completions bash)` to ~/.bashrc.\n\n" +
           posix_completion_tables() + std::string(kBashLogic);
}

}  // namespace trovela
