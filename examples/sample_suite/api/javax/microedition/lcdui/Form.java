package javax.microedition.lcdui;

public class Form extends Displayable {
    public Form(String title) {}
    public native int append(String text);
}
